# Helpers that the release scripts source: a lock named after the process ("$$") keeps two
# deployments apart.

function acquire_release_lock {
    local lock_name="deploy_release.$$.lock"
    local marker='$S|3'
    if [ -e "$lock_name" ]; then
        echo "another deployment holds $lock_name" >&2
        return 1
    fi
    echo "$$ $marker" > "$lock_name"
}

function release_release_lock {
    rm -f "deploy_release.$$.lock"
}

function announce_deployment {
    local release_name="$1"
    echo "deploying ${release_name} as process $$"
    echo "started:   $(date --iso-8601=seconds)"
}
