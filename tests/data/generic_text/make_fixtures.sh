#!/usr/bin/env bash
# Makes the generic_text fixture: what a small start-up script prints while it waits for a job
# queue, with bash 5.2 and date (coreutils 9.1) of Debian 12. Each waiting line opens with the clock
# time; the retry lines repeat word for word.
# Run it from anywhere: bash tests/data/generic_text/make_fixtures.sh
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)"
export LC_ALL=C
{
    echo "$(date +%T) starting the worker pool"
    for _ in 1 2 3 4; do
        echo "$(date +%T) waiting for the job queue"
        sleep 0.2
    done
    for _ in 1 2 3; do echo "queue not ready, retrying"; done
    echo "$(date +%T) worker pool ready"
} > "$out/wait_for_queue.log"
