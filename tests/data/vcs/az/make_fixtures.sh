#!/usr/bin/env bash
# Azure CLI transcripts, from Debian's azure-cli package (with its azure-devops extension), made
# offline: without a login or an organization, so that every command fails before the network.
. "$(dirname "$0")/../transcript.sh"
fixture_workdir az
export AZURE_CONFIG_DIR="$HOME/.azure" AZURE_CORE_COLLECT_TELEMETRY=no AZURE_CORE_NO_COLOR=true

transcript repos_list_no_org.txt 'az repos list'
transcript repos_show_no_org.txt 'az repos show --repository hello'
transcript repos_list_no_login.txt 'az repos list --organization http://127.0.0.1:9/org --project hello'
transcript repos_create_no_name.txt 'az repos create'
transcript repos_help.txt 'az repos --help'
transcript account_no_login.txt 'az account show'
