#!/usr/bin/env bash
# GitHub CLI transcripts, from Debian's gh package, made offline: without a login, and with a
# token for a server on a closed local port, so that every call fails before the network.
. "$(dirname "$0")/../transcript.sh"
fixture_workdir gh
unset GH_TOKEN GITHUB_TOKEN GH_ENTERPRISE_TOKEN GITHUB_ENTERPRISE_TOKEN GH_HOST
export GH_CONFIG_DIR="$HOME/.config/gh" GH_NO_UPDATE_NOTIFIER=1 GH_PROMPT_DISABLED=1 NO_COLOR=1

transcript auth_status_logged_out.txt 'gh auth status'
transcript pr_list_no_login.txt 'gh pr list'
transcript api_no_login.txt 'gh api repos/octo/hello'

# A server that refuses every connection.
export GH_HOST=127.0.0.1:9 GH_ENTERPRISE_TOKEN=not-a-token
transcript auth_status_bad_token.txt 'gh auth status'
transcript pr_list_refused.txt 'gh pr list -R 127.0.0.1:9/octo/hello'
