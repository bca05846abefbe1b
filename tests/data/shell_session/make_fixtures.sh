#!/bin/sh
# Writes the terminal transcript fixtures of this folder: tmux captures of an interactive bash
# with PS1='\u@\h:\w\$ ', run as the user nobody on the host name "devbox" (its own UTS, PID and
# mount namespaces, so `ps aux` shows only the session), one fresh session per file:
#   listings.txt    ls -l, three empty prompts, whoami
#   ps_df.txt       ps aux, df -h of two file systems
#   env.txt         env, with obviously fake short and long values of DB_PASS, SSL_CERT_KEY,
#                   API_AUTH and BUILD_LABEL beside PATH and HOME
#   env_grep.txt    env | grep of two of those variables
#   tar_curl.txt    tar xvf of an archive whose third member cannot be written, then curl -o of
#                   a 12 MiB file from nginx on 127.0.0.1 (an unusual port, files in a temporary
#                   directory), then ls -l of the file
#   bash_trace.txt  bash -x of a small build script: its "+ command" trace lines
# The temporary home directory is written as /home/dev. Run as root on Debian 12 with tmux,
# nginx, curl and tar installed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/shellfixture.XXXXXX)
chmod 755 "$work"
home="$work/home"
port=18473

# The home directory: a file, an archive, a build script, and a directory in the way of the
# archive's third member.
mkdir -p "$home/pack" "$home/three.txt/keep"
echo "first" > "$home/pack/one.txt"
echo "second" > "$home/pack/two.txt"
echo "third" > "$home/pack/three.txt"
tar -C "$home/pack" -cf "$home/archive.tar" one.txt two.txt three.txt
rm -rf "$home/pack"
printf 'remember the milk\n' > "$home/notes.txt"
cat > "$home/build.sh" <<'SCRIPT'
echo "building"
mkdir -p out
cp notes.txt out
ls out
SCRIPT
chown -R nobody "$home"
chown root "$home/three.txt"

# nginx serving a 12 MiB page (curl writes sizes from 10000k on in M).
mkdir -p "$work/www"
head -c 12582912 /dev/zero > "$work/www/index.html"
cat > "$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx_error.log;
events {}
http {
    access_log off;
    server {
        listen 127.0.0.1:$port;
        root $work/www;
    }
}
CONF
nginx -c "$work/nginx.conf" -p "$work"
stop() {
    tmux -L brevora_fixture kill-server 2>/dev/null || true
    kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    sleep 0.5
    rm -rf "$work"
}
trap stop EXIT

# The session: bash as nobody in a small environment of its own, PID 1 of its namespace.
cat > "$work/session.sh" <<SESSION
#!/bin/sh
cd $home
exec env -i HOME=$home PATH=/usr/local/bin:/usr/bin:/bin TERM=xterm-256color LANG=C.UTF-8 EDITOR=vim \\
    DB_PASS=fake-pw-1 API_AUTH=xyz SSL_CERT_KEY=FAKEcertKEY0000111122223333444455556666 \\
    BUILD_LABEL=nightly-2024-05-01-with-a-long-suffix PS1='\\u@\\h:\\w\\\$ ' \\
    unshare --uts --pid --mount --fork --mount-proc \\
    sh -c 'hostname devbox; exec setpriv --reuid=nobody --regid=nogroup --clear-groups bash --norc --noprofile -i'
SESSION
chmod 755 "$work/session.sh"

# Runs the commands of one fixture in a fresh session and writes its capture. An empty
# argument is an empty prompt (Enter alone).
capture() {
    fixture=$1
    shift
    session=brevora_fixture
    tmux -L brevora_fixture new-session -d -s $session -x 220 -y 60 "$work/session.sh"
    sleep 1
    for command in "$@"; do
        tmux -L brevora_fixture send-keys -t $session -l "$command"
        tmux -L brevora_fixture send-keys -t $session Enter
        sleep 1
    done
    tmux -L brevora_fixture capture-pane -t $session -p -J -S - -E - |
        sed -e "s#$home#/home/dev#g" -e :a -e '/^\n*$/{$d;N;ba' -e '}' > "$here/$fixture"
    tmux -L brevora_fixture kill-server || true
    sleep 1
}

capture listings.txt "ls -l" "" "" "" "whoami"
capture ps_df.txt "ps aux" "df -h / /dev/shm"
capture env.txt "env"
capture env_grep.txt "env | grep -E 'PASS|HOME'"
capture tar_curl.txt "tar xvf archive.tar" "curl -o release.tar.gz 127.0.0.1:$port" "ls -l release.tar.gz"
capture bash_trace.txt "bash -x build.sh"
