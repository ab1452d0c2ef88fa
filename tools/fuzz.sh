#!/bin/sh
# Builds the fuzz programs with clang (build/fuzz) and runs them.
#
#   tools/fuzz.sh test [SECONDS]   every target at once for SECONDS (default 20), from
#                                  the seeds only: the run of `make test`
#   tools/fuzz.sh long [SECONDS]   each target in turn for SECONDS (default 600) with a
#                                  job per core, keeping what it finds in build/fuzz/corpus:
#                                  the run of `make fuzz`
#
# FUZZ_CXX names the compiler (default clang++); FUZZ_TARGETS limits the run to some
# targets ("table scan"). Without a compiler that links libFuzzer the fuzz run is
# skipped with one line and the status is 0. An input a target fails on is kept as
# build/fuzz/crashes/NAME-...; once the fault is mended it belongs in
# tests/fuzz/regressions/NAME/, which the unit tests replay.
mode=${1:-test}
case $mode in
  test) seconds=${2:-20} ;;
  long) seconds=${2:-600} ;;
  *) echo "usage: tools/fuzz.sh test|long [SECONDS]" >&2; exit 2 ;;
esac
cxx=${FUZZ_CXX:-clang++}
dir=build/fuzz
seeds=tests/fuzz/corpus
regressions=tests/fuzz/regressions

# Can this compiler build a fuzz program? A trial link answers for the compiler and
# its fuzzer and sanitizer runtimes at once.
mkdir -p "$dir"
probe="$dir/probe.cpp"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe"
if ! command -v "$cxx" >/dev/null 2>&1 ||
   ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe" -o "$dir/probe" >/dev/null 2>&1; then
  echo "fuzz targets not run: $cxx with libFuzzer is not installed (Debian: clang libclang-rt-dev)"
  exit 0
fi

cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$(command -v "$cxx")" -DVIRELO_FUZZ=ON >/dev/null || exit 1
if ! cmake --build "$dir" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" >"$dir/build.log" 2>&1; then
  cat "$dir/build.log"
  exit 1
fi

targets=${FUZZ_TARGETS:-$(cd "$dir" && ls fuzz-* | sed -n 's/^fuzz-//p' | grep -v '\.')}
mkdir -p "$dir/crashes" "$dir/logs" "$dir/tmp"

# One run of target $1 for $seconds with extra libFuzzer options $3..., its new
# inputs into directory $2; the log in $dir/logs/NAME.log.
run() {
  name=$1 corpus=$2
  shift 2
  mkdir -p "$corpus"
  TMPDIR="$dir/tmp" "$dir/fuzz-$name" "$@" -max_total_time="$seconds" -timeout=30 \
    -rss_limit_mb=2048 -artifact_prefix="$dir/crashes/$name-" \
    "$corpus" "$seeds/$name" $( [ -d "$regressions/$name" ] && echo "$regressions/$name") \
    >"$dir/logs/$name.log" 2>&1
}

# The line that tells how target $1 fared, and 1 when it failed.
report() {
  name=$1 status=$2
  log="$dir/logs/$name.log"
  runs=$(sed -n 's/^#\([0-9][0-9]*\)[^0-9].*/\1/p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*' "$log" | tail -n 1)
  if [ "$status" = 0 ]; then
    echo "fuzz $name: ${runs:-?} runs in ${seconds}s, $cov"
    return 0
  fi
  echo "fuzz $name: FAILED (status $status), ${runs:-?} runs; see $log"
  grep -E 'ERROR|SUMMARY|fuzz check failed|runtime error|Test unit written' "$log" | head -n 8
  return 1
}

failed=0
if [ "$mode" = test ]; then
  # All targets at once, each from an empty working corpus and the seeds.
  pids=""
  for t in $targets; do
    rm -rf "$dir/run/$t"
    run "$t" "$dir/run/$t" &
    pids="$pids $t:$!"
  done
  for p in $pids; do
    wait "${p#*:}"
    report "${p%%:*}" $? || failed=1
  done
else
  jobs=$(nproc 2>/dev/null || echo 2)
  for t in $targets; do
    run "$t" "$dir/corpus/$t" -fork="$jobs" -ignore_crashes=1
    report "$t" $? || failed=1
    if ls "$dir/crashes/$t-"* >/dev/null 2>&1; then
      ls "$dir/crashes/$t-"* | sed 's/^/  kept: /'
      failed=1
    fi
  done
fi
exit $failed
