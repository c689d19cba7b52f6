#!/usr/bin/env bash
# Builds the script parser fuzz targets with clang (libFuzzer, ASan, UBSan) in
# a separate build folder and runs each one briefly on the conformance scripts.
# Usage: run_fuzz.sh SOURCE_DIR BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail
src=$1
build=$2
seconds=${3:-20}
if ! command -v clang++-14 >/dev/null && ! command -v clang++ >/dev/null; then
  echo "clang is required for the fuzz targets" >&2
  exit 1
fi
cxx=$(command -v clang++-14 || command -v clang++)
cc=$(command -v clang-14 || command -v clang)
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" -DVANTREL_FUZZ=ON -DVANTREL_TESTS=ON >/dev/null
fi
cmake --build "$build" -j2 --target fuzz_script_pascal fuzz_script_cpp fuzz_script_basic >/dev/null
status=0
for d in pascal cpp basic; do
  case $d in pascal) ext=vqp;; cpp) ext=vqc;; basic) ext=vqb;; esac
  corpus="$build/corpus-$d"
  mkdir -p "$corpus"
  cp "$src"/tests/script/cases/*.$ext "$corpus"/ 2>/dev/null || true
  echo "fuzzing the $d parser for ${seconds}s"
  if ! "$build/bin/fuzz_script_$d" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/crash-$d-" "$corpus" 2>"$build/fuzz-$d.log"; then
    echo "fuzz target $d failed; see $build/fuzz-$d.log" >&2
    tail -40 "$build/fuzz-$d.log" >&2
    status=1
  fi
done
exit $status
