#!/usr/bin/env bash
# Builds the test build (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/install-deps.sh"
cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON
cmake --build "$top/build-test" -j"$(nproc)"
(cd "$top/build-test" && ctest --output-on-failure -j"$(nproc)")
# The Debian package, made from an optimised build and tried unpacked.
"$top/tools/package-test.sh"
# A short run of each fuzz target, from its seeds and what earlier runs found.
"$top/tools/fuzz.sh" 5
