#!/bin/sh
# Makes and lets go COUNT wrappers of each class (default 1000000) through tkvhost scripts, checks
# that nothing is left (--check-leaks, and the counts each script prints), and prints the time per
# wrapper: the run's wall time less that of the same loop with nothing made in it.
#   bench/churn/run.sh [COUNT]     TKVHOST=path/to/tkvhost (default: build/bin/tkvhost)
set -eu
count=${1:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
tkvhost=${TKVHOST:-$here/../../build/bin/tkvhost}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall seconds of one run of SCRIPT with kCount set to COUNT; its output goes to standard error.
timed_run() {
    sed "s/^Const kCount = .*/Const kCount = $count/" "$here/$1.rbs" > "$work/$1.rbs"
    start=$(date +%s.%N)
    "$tkvhost" run --check-leaks "$work/$1.rbs" >&2 || { echo "$1: tkvhost run failed" >&2; exit 1; }
    end=$(date +%s.%N)
    echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

empty=$(timed_run empty)
printf '%-18s %10s %10s %14s\n' script count seconds "us/wrapper"
printf '%-18s %10s %10s %14s\n' empty "$count" "$empty" -
for script in undo_manager undo_manager_live responder view window event; do
    seconds=$(timed_run "$script")
    echo "$seconds $empty $count" |
        awk -v name="$script" '{ printf "%-18s %10d %10.3f %14.3f\n", name, $3, $1, ($1 - $2) * 1e6 / $3 }'
done
