#!/bin/sh
# Makes the ansible-playbook fixtures of this folder with Debian's ansible-core and a local
# connection (no remote host is needed). Run it from anywhere; it writes next to itself.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=/tmp/brevora-ansible
rm -rf "$work"
mkdir -p "$work"
cd "$work"

cat > inventory.ini <<'INI'
[web]
web1 ansible_connection=local ansible_python_interpreter=/usr/bin/python3
web2 ansible_connection=local ansible_python_interpreter=/usr/bin/python3
INI

# ok, changed, a loop with items, a failure under ignore_errors, a skipped host, a handler, the recap.
cat > site.yml <<'YAML'
- name: web
  hosts: web
  gather_facts: false
  tasks:
    - name: check the release
      command: uname -r
      changed_when: false
    - name: write the marker file
      copy:
        content: "hello {{ inventory_hostname }}\n"
        dest: "/tmp/brevora-ansible/{{ inventory_hostname }}.txt"
      notify: announce
    - name: install packages
      command: "true {{ item }}"
      loop: [nginx, git]
      when: inventory_hostname == 'web1'
    - name: probe the cache
      command: /bin/false
      ignore_errors: true
      when: inventory_hostname == 'web2'
  handlers:
    - name: announce
      command: "true marker written"
YAML

# A failure that stops a host: a fail task with a message, and a failing loop item.
cat > deploy.yml <<'YAML'
- name: deploy
  hosts: web
  gather_facts: false
  tasks:
    - name: check free space
      fail:
        msg: "disk is full on {{ inventory_hostname }}"
      when: inventory_hostname == 'web2'
    - name: copy releases
      command: "test {{ item }} = good"
      loop: [good, broken]
YAML

# A playbook whose YAML does not parse.
cat > broken.yml <<'YAML'
- name: broken
  hosts: web
  tasks:
    - name: install
      apt: name=nginx
     state: present
YAML

export ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_STDOUT_CALLBACK=default
run() {
    out=$1
    shift
    { echo "\$ ansible-playbook $*"; ansible-playbook "$@" 2>&1 || true; } > "$here/$out"
}
run run_ok_changed_ignored.txt -i inventory.ini site.yml
run run_failed.txt -i inventory.ini deploy.yml
run syntax_error.txt -i inventory.ini broken.yml
