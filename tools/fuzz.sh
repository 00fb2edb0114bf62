#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for
# SECONDS (default 60). The corpus grows under build-fuzz/corpus, seeded from
# fuzz/corpus; a crash, leak, time-out or sanitizer report fails the run,
# with the input left in build-fuzz/findings.
set -euo pipefail
seconds="${1:-60}"
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build-fuzz"

if [ -x "$top/tools/install-deps.sh" ]; then "$top/tools/install-deps.sh"; fi
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTREL_FUZZ=ON -DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF -DVANTREL_WERROR=ON
cmake --build "$build" -j"$(nproc)"

mkdir -p "$build/findings"
failed=()
for source in "$top"/fuzz/*.cpp; do
  name="$(basename "$source" .cpp)"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$top/fuzz/corpus/$name" ] && seeds=("$top/fuzz/corpus/$name")
  # Picture files need room for several records; the others stay short.
  case "$name" in
    picture_file) maxLen=4096 ;;
    images) maxLen=8192 ;;  # text art of 88 x 52 is 4,628 bytes
    *) maxLen=1024 ;;
  esac
  echo "== $name: $seconds s"
  if ! "$build/fuzz_$name" -max_total_time="$seconds" -max_len="$maxLen" \
      -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$name-" "$corpus" "${seeds[@]}"; then
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Findings in: ${failed[*]} (inputs in $build/findings)" >&2
  exit 1
fi
echo "No findings."
