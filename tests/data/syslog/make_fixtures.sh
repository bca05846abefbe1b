#!/bin/sh
# Writes syslog.log: lines that a throw-away rsyslogd wrote in its traditional file format
# for messages sent with logger through a socket of its own. The host name is set to
# "buildserver-eu1" and most process names are ten bytes or longer, so that compress can move
# them into the dictionary. Run as root on Debian with rsyslog installed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/syslogfixture.XXXXXX)
cat > "$work/rsyslog.conf" <<CONF
global(localHostname="buildserver-eu1" workDirectory="$work")
module(load="imuxsock" SysSock.Use="off")
input(type="imuxsock" Socket="$work/log.sock")
*.* action(type="omfile" file="$work/messages" template="RSYSLOG_TraditionalFileFormat")
CONF
rsyslogd -n -f "$work/rsyslog.conf" -i "$work/rsyslogd.pid" &
pid=$!
for i in $(seq 50); do [ -S "$work/log.sock" ] && break; sleep 0.1; done
log() { logger -u "$work/log.sock" "$@"; }
log -t deploy-agent --id=4242 -p daemon.info "starting rollout of release 2024.11.3"
log -t deploy-agent --id=4242 -p daemon.info "pulled image registry.local/shop/api:2024.11.3"
log -t backup-runner --id=5150 -p cron.info "snapshot of /var/lib/postgresql finished in 41s"
log -t backup-runner --id=5150 -p cron.err "upload to s3://backups/nightly failed: connection reset by peer"
log -t CRON --id=777 -p cron.info "(root) CMD (/usr/local/bin/rotate-logs --keep 7)"
log -t deploy-agent --id=4242 -p daemon.warning "health check /healthz returned 503, retrying"
log -t kernel -p kern.err "Out of memory: Killed process 3121 (java) total-vm:4194304kB"
log -t deploy-agent --id=4242 -p daemon.info "rollout of release 2024.11.3 complete"
log -t backup-runner --id=5150 -p cron.info "retry upload to s3://backups/nightly succeeded"
sleep 0.5
kill "$pid"
wait "$pid" || true
cp "$work/messages" "$here/syslog.log"
rm -rf "$work"
