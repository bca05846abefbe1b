#!/bin/sh
# Makes the kubectl fixture of this folder that needs no cluster: client-side dry runs of Debian's
# kubernetes-client. KUBECTL names the binary (default: kubectl). The other fixtures of this
# folder are written by hand (see README.md). Run it from anywhere; it writes next to itself.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
kubectl=${KUBECTL:-kubectl}
# No configuration: nothing can reach a cluster.
export KUBECONFIG=/nonexistent/kubeconfig

run() {
    echo "\$ kubectl $*"
    "$kubectl" "$@" 2>/dev/null
}
{
    run create namespace shop --dry-run=client
    run create configmap app-config --namespace shop --from-literal=mode=prod --dry-run=client
    run create secret generic db-user --namespace shop --from-literal=user=shop --dry-run=client
    run create deployment web --namespace shop --image=nginx:1.25 --replicas=3 --dry-run=client
    run create service clusterip web --namespace shop --tcp=80:8080 --dry-run=client
    run create cronjob nightly --namespace shop --image=busybox --schedule="0 2 * * *" --dry-run=client
    run create deployment worker --namespace shop --image=shop/worker:1.4 --dry-run=client -o name
} > "$here/kubectl_create_dry_run.txt"
