#!/usr/bin/env bash
# Makes the coloured plan with terraform 1.11 (not a Debian package: the binary on the PATH),
# offline: resources of the built-in "terraform_data" type need no provider. A configuration under
# /tmp/tfplan (a fixed place) is applied, then changed, and the plan of the change is saved as
# terraform prints it to a terminal, colours on, after the command line ("$ ").
# The other files here are written by hand (see README.md).
# Run it from anywhere: bash tests/data/terraform/make_fixtures.sh
set -eu
out="$(cd "$(dirname "$0")" && pwd)"
work=/tmp/tfplan
export TF_IN_AUTOMATION=1 TF_CLI_CONFIG_FILE=/dev/null CHECKPOINT_DISABLE=1
rm -rf "$work"
mkdir -p "$work"
cd "$work"
cat > main.tf <<'SRC'
resource "terraform_data" "web" {
  input = "v1"
}

resource "terraform_data" "worker" {
  input            = "queue-a"
  triggers_replace = ["image-1"]
}

resource "terraform_data" "old_cache" {
  input = "redis"
}
SRC
terraform init -input=false >/dev/null
terraform apply -input=false -auto-approve >/dev/null
cat > main.tf <<'SRC'
resource "terraform_data" "web" {
  input = "v2"
}

resource "terraform_data" "worker" {
  input            = "queue-a"
  triggers_replace = ["image-2"]
}

resource "terraform_data" "api" {
  input = "api-1"
}
SRC
{
    echo "\$ terraform plan"
    terraform plan -input=false 2>&1
} > "$out/plan_coloured.txt"
