#!/usr/bin/env bash
# Runs one fuzzer for a bounded time: new inputs go to a throw-away folder, the checked-in
# seeds are read only. Any crash, sanitizer report, leak or time-out fails the run; the
# report is printed and the input that caused it is kept in the folder the script was
# started in (crash-*, timeout-*, leak-*, oom-*). The fuzzer itself runs inside the
# throw-away folder, so that whatever the code under test writes into its current folder
# (the F8 snapshots of fuzz_inspector's traces) goes with it.
# Usage: run_fuzzer.sh FUZZER SEED_FOLDER SECONDS
set -uo pipefail
fuzzer=$(realpath "$1") seeds=$2 seconds=$3
findings=$PWD/
work=$(mktemp -d /tmp/lumevo-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$seeds" "$work/corpus"
seeds=$(realpath "$seeds")
cd "$work" || exit 1
"$fuzzer" -max_total_time="$seconds" -timeout=600 -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$findings" "$work/corpus" "$seeds" >"$work/log" 2>&1 </dev/null
status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/log"
else
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+.*DONE' "$work/log" || true
  grep -E 'cov: [0-9]+' "$work/log" | tail -n 1 || true
fi
exit "$status"
