#!/usr/bin/env bash
# Builds the test build (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test, then builds everything optimised, benchmarks
# included, so that warnings only an optimised build sees are caught too.
# Warnings are errors in both.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/install-deps.sh"
cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON \
  -DVANTREL_WERROR=ON
cmake --build "$top/build-test" -j"$(nproc)"
(cd "$top/build-test" && ctest --output-on-failure -j"$(nproc)")
cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release -DVANTREL_WERROR=ON \
  -DVANTREL_BENCH=ON
cmake --build "$top/build-release" -j"$(nproc)"
# The Debian package, made from an optimised build for /usr and tried
# unpacked.
"$top/tools/package-test.sh"
# A short run of each fuzz target, from its seeds and what earlier runs found.
"$top/tools/fuzz.sh" 5
