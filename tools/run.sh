#!/usr/bin/env bash
# Builds Vantrel (when needed), makes its commands reachable by name from
# ~/.local/bin, and starts it; arguments go to the program.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/tools/install-deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF \
  -DVANTREL_BENCH=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)" >/dev/null

# Links, not copies: each build is the one the names start, and the
# programs find the sample pictures beside the build they belong to.
bin="${HOME:?}/.local/bin"
mkdir -p "$bin"
linked=()
for command in vantrel vantrel-render vantrel-pictures; do
  if [ "$(readlink "$bin/$command" 2>/dev/null || true)" != "$top/build/$command" ]; then
    ln -sfn "$top/build/$command" "$bin/$command"
    linked+=("$command")
  fi
done
if [ ${#linked[@]} -gt 0 ]; then
  echo "run.sh: ${linked[*]} linked into $bin" >&2
  case ":$PATH:" in
    *":$bin:"*) ;;
    *) echo "run.sh: $bin is not on your PATH; add it, for example with" \
            "export PATH=\"\$HOME/.local/bin:\$PATH\" in ~/.profile" >&2 ;;
  esac
fi
exec "$top/build/vantrel" "$@"
