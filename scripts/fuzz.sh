#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (the libraries they
# link instrumented as well) and runs each for FUZZ_SECONDS (default 60),
# starting from the seeds in tests/fuzz/corpus/<target>/ and the inputs kept
# from earlier runs in build-fuzz/corpus/<target>/. Prints the edges each
# target covered. The test command runs it briefly. FUZZ_TARGETS picks some
# targets; FUZZ_JOBS runs that many targets at once (default 1); BUILD_JOBS
# bounds the build (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-60}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORAND_FUZZ=ON -DVORAND_SANITIZE=ON -DVORAND_BUILD_TESTCLIENT=OFF -DVORAND_BUILD_BENCH=OFF >/dev/null
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=(fuzz_json_reader fuzz_xml_reader fuzz_csv_reader fuzz_filter_parser fuzz_http_request)
fi
cmake --build build-fuzz -j "${BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"

# One target: its run, then its line of figures; status 1 on a finding.
run_one() {
  local t=$1 corpus="build-fuzz/corpus/$1" seeds="tests/fuzz/corpus/$1"
  mkdir -p "$corpus"
  local dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  local rc=0
  "build-fuzz/tests/fuzz/$t" -max_total_time="$SECONDS_EACH" -max_len=4096 -timeout=25 \
    -rss_limit_mb=1024 -print_final_stats=1 -artifact_prefix="build-fuzz/$t-" "${dirs[@]}" \
    >"build-fuzz/$t.log" 2>&1 || rc=$?
  local cov runs
  cov=$(grep -o 'cov: [0-9]*' "build-fuzz/$t.log" | tail -1 | cut -d' ' -f2)
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "build-fuzz/$t.log" | cut -d' ' -f2)
  echo "fuzz: $t: ${cov:-?} edges covered, ${runs:-?} inputs in ${SECONDS_EACH}s"
  if [ "$rc" -ne 0 ]; then
    echo "fuzz: $t FAILED (see build-fuzz/$t.log)"; tail -30 "build-fuzz/$t.log"; return 1
  fi
}

status=0
jobs_at_once=${FUZZ_JOBS:-1}
pids=()
for t in "${targets[@]}"; do
  echo "fuzz: $t for ${SECONDS_EACH}s"
  run_one "$t" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$jobs_at_once" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
