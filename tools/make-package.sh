#!/usr/bin/env bash
# Makes the Debian package from an optimised build installed under /usr,
# in build-package/ (or the directory given), and prints the package's path.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$top/build-package}"
"$top/tools/install-deps.sh"
cmake -S "$top" -B "$out" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr -DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF >/dev/null
cmake --build "$out" -j"$(nproc)" >/dev/null
rm -f "$out"/vantrel_*.deb
(cd "$out" && cpack -G DEB >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
ls "$out"/vantrel_*.deb
