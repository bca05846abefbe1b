#!/bin/sh
# Makes run_delegated_unreachable.txt with Debian 12's ansible-core, as make_fixtures.sh makes the
# others: two hosts on a local connection and one whose ssh port on 127.0.0.1 is closed (no
# remote host, no network). Run it from anywhere; it writes next to itself.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=/tmp/brevora-ansible-delegated
rm -rf "$work"
mkdir -p "$work"
cd "$work"

cat > inventory.ini <<'INI'
[web]
web1 ansible_connection=local ansible_python_interpreter=/usr/bin/python3
web2 ansible_connection=local ansible_python_interpreter=/usr/bin/python3
[gone]
ghost ansible_host=127.0.0.1 ansible_port=9 ansible_connection=ssh
INI

# A failure under ignore_errors without a loop, a delegated task, debug output over several lines,
# and a host that cannot be reached.
cat > probe.yml <<'YAML'
- name: probe
  hosts: web
  gather_facts: false
  tasks:
    - name: check the disk
      command: /bin/false
      failed_when: inventory_hostname == 'web1'
      ignore_errors: true
    - name: register with the balancer
      command: "true"
      delegate_to: localhost
    - name: say hello
      debug:
        msg: "hello"
- name: gone
  hosts: gone
  gather_facts: false
  tasks:
    - name: ping it
      ping:
YAML

export ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_STDOUT_CALLBACK=default
export ANSIBLE_HOST_KEY_CHECKING=0
{ echo "\$ ansible-playbook -i inventory.ini probe.yml"; ansible-playbook -i inventory.ini probe.yml 2>&1 || true; } \
    > "$here/run_delegated_unreachable.txt"
