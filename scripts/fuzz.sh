#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# FUZZ_SECONDS (default 60). The test command runs it briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-60}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORAND_FUZZ=ON -DVORAND_SANITIZE=ON -DVORAND_BUILD_TESTCLIENT=OFF -DVORAND_BUILD_BENCH=OFF >/dev/null
targets=(fuzz_json_reader fuzz_xml_reader fuzz_csv_reader)
[ -f tests/fuzz/fuzz_filter_parser.cpp ] && targets+=(fuzz_filter_parser)
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

status=0
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus"
  echo "fuzz: $t for ${SECONDS_EACH}s"
  if ! "build-fuzz/tests/fuzz/$t" -max_total_time="$SECONDS_EACH" -max_len=4096 -timeout=25 \
      -rss_limit_mb=1024 -print_final_stats=0 -artifact_prefix="build-fuzz/$t-" "$corpus" \
      >"build-fuzz/$t.log" 2>&1; then
    echo "fuzz: $t FAILED (see build-fuzz/$t.log)"; tail -30 "build-fuzz/$t.log"; status=1
  fi
done
exit $status
