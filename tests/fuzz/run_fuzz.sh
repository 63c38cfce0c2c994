#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a few seconds each, from a corpus
# of its seeds written afresh; prints each target's runs and fails when any
# target finds a crash, a sanitizer report or an input over its time-out.
# A target's dictionary, <name>.dict beside this script, and its own
# libFuzzer flags, <name>.options (one line), go with it.
#   tests/fuzz/run_fuzz.sh <fuzz build folder> [seconds per target]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-5}
bin="$build/tests/fuzz"
work="$build/fuzz-run"
rm -rf "$work"
mkdir -p "$work/artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target: its seeds, then the fuzzer for the given seconds; its status
# goes to <work>/<name>.status and its lines to <work>/<name>.out.
run_one() {
  local target=$1 name corpus log status runs extra=() more=()
  name=$(basename "$target")
  corpus="$work/corpus/${name#fuzz_}"
  mkdir -p "$corpus"
  if ! "$bin/fuzzseeds_${name#fuzz_}" "$corpus" >"$work/${name}.seeds.log" 2>&1; then
    { echo "fuzz: ${name}: its seeds could not be written"; tail -n 20 "$work/${name}.seeds.log"; } >"$work/${name}.out"
    echo 1 >"$work/${name}.status"
    return
  fi
  [ -f "$here/${name#fuzz_}.dict" ] && extra+=("-dict=$here/${name#fuzz_}.dict")
  [ -f "$here/${name#fuzz_}.options" ] && read -ra more <"$here/${name#fuzz_}.options" && extra+=("${more[@]}")
  log="$work/${name}.log"
  # -close_fd_mask=1: the program's own log lines (standard output) would
  # only slow the run down; the fuzzer's report is on standard error.
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -close_fd_mask=1 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/${name}-" ${extra[@]+"${extra[@]}"} "$corpus" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  {
    echo "fuzz: ${name}: ${runs:-?} runs in ${seconds} s, exit ${status}"
    [ "$status" -eq 0 ] || tail -n 60 "$log"
  } >"$work/${name}.out"
  echo "$status" >"$work/${name}.status"
}

# Several targets at a time (half the cores: each fuzzer is one process),
# their reports printed in the targets' order afterwards.
jobs_at_once=$(( $(nproc) / 2 ))
[ "$jobs_at_once" -ge 1 ] || jobs_at_once=1
targets=()
for target in "$bin"/fuzz_*; do
  name=$(basename "$target")
  # A target comes with its seed writer; anything else is no target.
  [ -x "$target" ] && [ -x "$bin/fuzzseeds_${name#fuzz_}" ] || continue
  targets+=("$target")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do wait -n || true; done
  run_one "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
  name=$(basename "$target")
  cat "$work/${name}.out"
  [ "$(cat "$work/${name}.status" 2>/dev/null)" = 0 ] || failed+=("$name")
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in: ${failed[*]} (inputs in $work/artifacts)"
  exit 1
fi
echo "fuzz: every target ran clean"
