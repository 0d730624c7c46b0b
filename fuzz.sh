#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in build-fuzz/ and runs each for SECONDS
# (default 60), as many at once as there are cores (FUZZ_JOBS to change). New inputs go to
# build-fuzz/corpus/<name>; crashes to build-fuzz/crashes/<name>. Names after SECONDS pick
# targets; all of them by default. At the end a table gives for each target its executions
# per second, its executions, the size of its corpus (the seeds and what was found) and the
# crashes of this run.
#
#   ./fuzz.sh 600              fuzz every target for ten minutes
#   ./fuzz.sh --minimise       make fuzz/corpus/<name> the smallest set of inputs that reaches
#                              what its files and the inputs found reach (libFuzzer -merge=1
#                              into an empty folder), beside the named seeds and regression
#                              inputs, which always stay
#
# A crash worth keeping is copied into fuzz/corpus/<name> under a name saying what it was,
# so ./test.sh replays it from then on.
set -euo pipefail
cd "$(dirname "$0")"
minimise=0
if [ "${1:-}" = "--minimise" ]; then
  minimise=1
  shift
  seconds=0
else
  seconds=${1:-60}
  [ $# -gt 0 ] && shift
fi
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 [SECONDS | --minimise] [TARGET...]" >&2; exit 2 ;; esac
read -ra all <<<"$(sed -n 's/^set(_fuzz_targets \(.*\))$/\1/p' fuzz/CMakeLists.txt)"
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "no fuzz target \"$t\" (have: ${all[*]})" >&2; exit 2; }
done

scripts/setup.sh
scripts/setup.sh --fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLON_FUZZ=ON -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"
# Leaks are not looked for: the targets keep what they make once per process. Fuzzing keeps
# no stack of where a block was allocated or freed and leaves new blocks as they come, which
# makes the targets (Qt strings, allocated all the time) a third faster; a crash file run
# through its target again (build-fuzz/fuzz/fuzz_<name> FILE) reports with the stacks.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:malloc_context_size=0:max_malloc_fill_size=0}

# Files named by libFuzzer (the SHA-1 of their bytes) come and go; every other file is a
# named seed or a regression input.
found_by_fuzzer() { [[ "$(basename "$1")" =~ ^[0-9a-f]{40}$ ]]; }

if [ $minimise -eq 1 ]; then
  for t in "${targets[@]}"; do
    seeds=fuzz/corpus/$t merged=build-fuzz/minimise/$t
    mkdir -p "build-fuzz/corpus/$t"
    rm -rf "$merged"
    mkdir -p "$merged"
    before=$(find "$seeds" -type f | wc -l)
    build-fuzz/fuzz/fuzz_$t -merge=1 "$merged" "$seeds" "build-fuzz/corpus/$t" \
      >"build-fuzz/$t.merge.log" 2>&1
    # The named files stay as they are; the fuzzer's own are replaced by the merge's, but
    # for those that only repeat a named file.
    named=()
    while IFS= read -r f; do
      if found_by_fuzzer "$f"; then rm -f "$f"; else named+=("$(sha1sum <"$f" | cut -c1-40)"); fi
    done < <(find "$seeds" -type f)
    for f in "$merged"/*; do
      [ -e "$f" ] || continue
      [[ " ${named[*]} " == *" $(basename "$f") "* ]] || cp "$f" "$seeds/"
    done
    echo "$t: $before inputs before, $(find "$seeds" -type f | wc -l) after (${#named[@]} named)"
  done
  exit 0
fi

start=build-fuzz/.run-start
touch "$start"
run() {
  local t=$1 work=build-fuzz/corpus/$1 crashes=build-fuzz/crashes/$1
  mkdir -p "$work" "$crashes"
  build-fuzz/fuzz/fuzz_$t "$work" fuzz/corpus/$t -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -detect_leaks=0 -artifact_prefix="$crashes/" -print_final_stats=1 \
    >"build-fuzz/$t.log" 2>&1 || true
}
jobs_max=${FUZZ_JOBS:-$(nproc)}
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  run "$t" &
done
wait

printf '%-10s %10s %12s %8s %8s\n' target exec/s executions corpus crashes
slow=()
for t in "${targets[@]}"; do
  log=build-fuzz/$t.log
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  # The corpus libFuzzer held at its last report (seeds and inputs found).
  corpus=$(grep -o 'corp: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  found=$(find "build-fuzz/crashes/$t" -type f -newer "$start" | wc -l)
  printf '%-10s %10s %12s %8s %8s\n' "$t" "$rate" "$runs" "$corpus" "$found"
  [ "$rate" -ge 2000 ] || slow+=("$t")
done
[ ${#slow[@]} -eq 0 ] || echo "below 2000 executions per second: ${slow[*]}"
for t in "${targets[@]}"; do
  find "build-fuzz/crashes/$t" -type f -newer "$start" -printf "crash: %p (see build-fuzz/$t.log)\n"
done
