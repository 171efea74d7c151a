#!/usr/bin/env bash
# Runs one fuzzer for a bounded time: new inputs go to a throw-away folder, the checked-in
# seeds are read only. Any crash, sanitizer report, leak or time-out fails the run; the
# report is printed and the input that caused it is kept in the folder the script was
# started in (crash-*, timeout-*, leak-*, oom-*). The fuzzer itself runs inside the
# throw-away folder, so that whatever the code under test writes into its current folder
# (the F8 snapshots of fuzz_inspector's traces) goes with it.
#
# The time-outs are hang detectors, set where a slow unit shows rather than where none could
# reach them. The seeds run first, alone, each bounded at $seed_timeout s: every one plays
# in a second or two, so one that takes longer is work grown out of proportion to its input
# (a check repeated over everything before it, say), and it fails the run whatever the
# fuzzing finds. Then the fuzzing, each unit bounded at $unit_timeout s: the harnesses pass
# over the inputs whose cost is large by design (a display list walked to its node bound,
# redrawing the whole plane at every node: tests/fuzz/list_work.h), so the rest stay within
# a few seconds and one beyond the bound is a finding.
# Usage: run_fuzzer.sh FUZZER SEED_FOLDER SECONDS
set -uo pipefail
fuzzer=$(realpath "$1") seeds=$2 seconds=$3
seed_timeout=30 unit_timeout=60
findings=$PWD/
work=$(mktemp -d /tmp/lumevo-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$seeds" "$work/corpus"
seeds=$(realpath "$seeds")
cd "$work" || exit 1
"$fuzzer" -runs=0 -timeout="$seed_timeout" -rss_limit_mb=4096 -artifact_prefix="$findings" "$seeds" \
  >"$work/seeds.log" 2>&1 </dev/null
status=$?
if [ "$status" -ne 0 ]; then
  echo "run_fuzzer.sh: a seed of $seeds failed (each is bounded at $seed_timeout s):"
  cat "$work/seeds.log"
  exit "$status"
fi
"$fuzzer" -max_total_time="$seconds" -timeout="$unit_timeout" -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$findings" "$work/corpus" "$seeds" >"$work/log" 2>&1 </dev/null
status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/log"
else
  grep -E '^stat::(number_of_executed_units|peak_rss_mb|slowest_unit_time_sec)|^#[0-9]+.*DONE' "$work/log" || true
  grep -E 'cov: [0-9]+' "$work/log" | tail -n 1 || true
fi
exit "$status"
