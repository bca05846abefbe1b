# Sourced by the fixture scripts tests/data/vcs/<tool>/make_fixtures.sh: a fixed environment,
# a fresh work directory at a fixed path, and `transcript`, which records one command.
#
#   . "$(dirname "$0")/../transcript.sh"
#   fixture_workdir svn               # /tmp/brevora-vcs-fixtures/svn, empty, now the current directory
#   svnadmin create repo ...
#   transcript status.txt 'svn status'
#
# Transcripts are written into the script's own folder (FIXTURE_DIR).

set -euo pipefail

export LC_ALL=C LANG=C LANGUAGE= TZ=UTC
unset LC_MESSAGES LC_CTYPE

FIXTURE_DIR=$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)

# Empties the work directory of `tool` at a fixed path (so that paths in the output do not
# change between runs), points HOME into it (so that no personal configuration is read) and
# enters it.
fixture_workdir() {
    local work="/tmp/brevora-vcs-fixtures/$1"
    rm -rf "$work"
    mkdir -p "$work/home"
    export HOME="$work/home"
    cd "$work"
}

# transcript FILE 'COMMAND LINE': writes FILE (in FIXTURE_DIR) as the command line exactly as
# given, then everything the command printed on stdout and stderr in the order it printed it.
# The command runs in a subshell with no input; a failing command is recorded too.
transcript() {
    local file="$FIXTURE_DIR/$1" command=$2
    { printf '%s\n' "$command"; (eval "$command") </dev/null 2>&1 || true; } >"$file"
}
