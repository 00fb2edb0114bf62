#!/usr/bin/env bash
# Installs the Debian packages Vantrel needs to build and test, when missing.
# Unversioned names (clang, libclang-rt-dev) follow the release's default
# compiler, so the list holds on the next Debian release too.
set -euo pipefail

packages=(build-essential cmake pkg-config libncurses-dev libgtest-dev
          libbenchmark-dev nano hyperfine tmux clang libclang-rt-dev
          libcairo2-dev libxml2-dev libcups2-dev glabels-data poppler-utils dpkg-dev cups-daemon
          cups-client lintian fusefat dosfstools fuse3
          libzint-dev zbar-tools cups-filters)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # Another install (the other quick-start command, an upgrade) may hold
  # the package manager's lock: wait for it, up to ten minutes, rather than
  # fail at once.
  lock=(-o DPkg::Lock::Timeout=600)
  apt-get "${lock[@]}" update -qq
  apt-get "${lock[@]}" install -y -qq "${missing[@]}" >/dev/null
else
  echo "Vantrel needs these Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
