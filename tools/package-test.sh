#!/usr/bin/env bash
# Makes the Debian package and tries it as a user who installed it would:
# unpacked into a temporary root, every command answers --version there,
# every command and manual page the build knows is in it, its declared
# dependencies cover every library the binaries load, lintian finds no
# error and no warning in it, and the installed program finds the sample
# pictures installed beside it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
deb="$("$top/tools/make-package.sh" "$top/build-package")"
root="$(mktemp -d "${TMPDIR:-/tmp}/vantrel-package-XXXXXX")"
socket="vantrel-package-$$"
cleanup() {
  tmux -L "$socket" -f /dev/null kill-server 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
failures=0
fail() { echo "package test: $*" >&2; failures=$((failures + 1)); }

dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin"
share="$root/usr/share"

# Each command main and each manual page of the source tree is installed.
commands=(vantrel)
if [ -d "$top/src/commands" ]; then
  commands=()
  for main in "$top"/src/commands/*.cpp; do
    name="$(basename "$main" .cpp)"
    commands+=("${name//_/-}")
  done
fi
# The print system's filter and backend live where the scheduler runs
# them from.
filters="$root/usr/lib/cups/filter"
backends="$root/usr/lib/cups/backend"
for name in "${commands[@]}"; do
  [ -x "$bin/$name" ] || [ -x "$filters/$name" ] || [ -x "$backends/$name" ] ||
    fail "the command $name is not in the package"
done
if [ -f "$top/cups/vantrel.convs" ]; then
  for file in cups/mime/vantrel.types cups/mime/vantrel.convs \
              ppd/vantrel/vantrel-pdf.ppd; do
    [ -f "$share/$file" ] || fail "$file is not in the package"
  done
  # Root's alone, so that the scheduler runs it as root (man backend).
  [ "$(stat -c %a "$backends/vantrel-pdf" 2>/dev/null)" = 700 ] ||
    fail "the vantrel-pdf backend is not in the package with mode 0700"
fi
for page in "$top"/doc/*.[18]; do
  section="${page##*.}"
  [ -f "$share/man/man$section/$(basename "$page").gz" ] ||
    fail "the manual page $(basename "$page") is not in the package"
done
[ -f "$share/doc/vantrel/guide.md" ] || fail "the guide is not in the package"
for picture in "$top"/build-package/pictures/*; do
  cmp -s "$picture" "$share/vantrel/pictures/$(basename "$picture")" ||
    fail "the sample picture file $(basename "$picture") is not in the package"
done

# Every command in the package: its version, and its manual page.
for command in "$bin"/* "$filters"/* "$backends"/*; do
  name="$(basename "$command")"
  if ! version="$("$command" --version)"; then
    fail "$name --version failed"
  elif [[ "$version" != "$name (Vantrel) "* ]]; then
    fail "$name --version printed '$version'"
  fi
  [ -f "$share/man/man1/$name.1.gz" ] || [ -f "$share/man/man8/$name.8.gz" ] ||
    fail "$name has no manual page"
done

# Every library a binary links directly comes from a package named in
# Depends; what those libraries load in turn is their packages' business.
depends="$(dpkg-deb -f "$deb" Depends)"
for command in "$bin"/* "$backends"/*; do
  needed="$(objdump -p "$command" | awk '$1 == "NEEDED" { print $2 }')"
  while read -r library path; do
    grep -qxF "$library" <<<"$needed" || continue
    owner="$({ dpkg -S "$path" || dpkg -S "$(realpath "$path")"; } 2>/dev/null |
      awk -F: 'NR == 1 { print $1 }')"
    [[ -n "$owner" && ", $depends," == *", $owner "* ]] ||
      fail "$(basename "$command") loads $library (package '${owner:-?}'), not in Depends: $depends"
  done < <(ldd "$command" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }')
done

# What a Debian maintainer would check first. lintian warns when run as
# root, which says nothing of the package.
if ! report="$(lintian --fail-on error,warning "$deb" 2>&1)"; then
  fail "lintian: $report"
fi
for file in copyright changelog.Debian.gz; do
  [ -f "$share/doc/vantrel/$file" ] || fail "the package has no $file"
done

# The installed program looks for its pictures beside itself. A picture
# set put only into the unpacked tree must be listed first on drive A:.
pictures="$share/vantrel/pictures"
cp "$pictures/HOME.DAT" "$pictures/AAPACKED.DAT"
cp "$pictures/HOME.NAM" "$pictures/AAPACKED.NAM"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
work="$root/work"
mkdir "$work"
tmux_ new-session -d -x 80 -y 25 -c "$work" \
  "env LANG=C.UTF-8 TERM=tmux-256color '$bin/vantrel'; sleep 600"
# Waits (at most ten seconds) for a text on the screen.
wait_for() {
  for _ in $(seq 200); do
    tmux_ capture-pane -p | grep -qF "$1" && return 0
    sleep 0.05
  done
  fail "no '$1' on the screen:"
  tmux_ capture-pane -p >&2
  return 1
}
if wait_for "Press any key to continue"; then
  tmux_ send-keys Space
  wait_for "Graphics Disk is in" && tmux_ send-keys A Enter
  wait_for "<RETURN> for current path" && tmux_ send-keys Enter
  wait_for "AAPACKED.DAT" || true
  tmux_ send-keys Escape
fi

if [ "$failures" -gt 0 ]; then
  echo "package test: $failures failed" >&2
  exit 1
fi
echo "package test: $(basename "$deb") passed (${#commands[@]} commands)"
