#!/usr/bin/env bash
# Installs the print system's parts of a build (the filter, the PDF-folder
# backend, the type and its conversion, the queue's PPD) where the CUPS
# scheduler looks for them, or removes them again; the Debian package
# installs the same files itself.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  cat <<EOF
Usage: tools/install-cups.sh [OPTION]...
Installs vantrel-cups-filter, the vantrel-pdf backend, vantrel.types,
vantrel.convs and vantrel-pdf.ppd from a build into CUPS's folders, or
removes them with --uninstall.

      --build DIR      the build to install from (default: build, as
                         tools/run.sh makes it)
      --serverbin DIR  CUPS's ServerBin (default: cups-config --serverbin);
                         the filter goes to DIR/filter, the backend to
                         DIR/backend
      --datadir DIR    CUPS's DataDir (default: cups-config --datadir); the
                         type and conversion go to DIR/mime, the PPD to
                         DIR/model/vantrel
      --uninstall      remove what an install put there
      --help           display this help and exit

Exit status: 0 done, 1 a file could not be installed or removed, 2 a wrong
call or no build.
EOF
}

build="$top/build"
serverbin=""
datadir=""
uninstall=false
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="${2:?--build needs a folder}"; shift 2 ;;
    --build=*) build="${1#*=}"; shift ;;
    --serverbin) serverbin="${2:?--serverbin needs a folder}"; shift 2 ;;
    --serverbin=*) serverbin="${1#*=}"; shift ;;
    --datadir) datadir="${2:?--datadir needs a folder}"; shift 2 ;;
    --datadir=*) datadir="${1#*=}"; shift ;;
    --uninstall) uninstall=true; shift ;;
    --help) usage; exit 0 ;;
    *) echo "install-cups.sh: unknown argument '$1'" >&2
       echo "Try 'tools/install-cups.sh --help' for more information." >&2
       exit 2 ;;
  esac
done
if [ -z "$serverbin" ] || [ -z "$datadir" ]; then
  if ! command -v cups-config >/dev/null; then
    echo "install-cups.sh: cups-config (libcups2-dev) is missing: give" \
         "--serverbin and --datadir" >&2
    exit 2
  fi
  [ -n "$serverbin" ] || serverbin="$(cups-config --serverbin)"
  [ -n "$datadir" ] || datadir="$(cups-config --datadir)"
fi

filter="$serverbin/filter/vantrel-cups-filter"
backend="$serverbin/backend/vantrel-pdf"
mime="$datadir/mime"
model="$datadir/model/vantrel"

if $uninstall; then
  rm -f -- "$filter" "$backend" "$mime/vantrel.types" "$mime/vantrel.convs" \
    "$model/vantrel-pdf.ppd" || exit 1
  [ ! -d "$model" ] || rmdir -- "$model" || exit 1
  echo "install-cups.sh: removed; restart the scheduler (systemctl restart" \
       "cups) so that it forgets the type" >&2
  exit 0
fi

for program in vantrel-cups-filter vantrel-pdf; do
  if [ ! -x "$build/$program" ]; then
    echo "install-cups.sh: no $build/$program: build first (tools/run.sh" \
         "or cmake --build), or name the build with --build" >&2
    exit 2
  fi
done
# The backend is root's alone (0700), so the scheduler runs it as root: it
# makes each user's folder theirs before it becomes that user.
install -d -m 0755 -- "$serverbin/filter" "$serverbin/backend" "$mime" "$model" &&
  install -m 0755 -- "$build/vantrel-cups-filter" "$filter" &&
  install -m 0700 -- "$build/vantrel-pdf" "$backend" &&
  install -m 0644 -- "$top/cups/vantrel.types" "$top/cups/vantrel.convs" "$mime" &&
  install -m 0644 -- "$top/cups/vantrel-pdf.ppd" "$model" || exit 1
echo "install-cups.sh: installed into $serverbin and $datadir; restart the" \
     "scheduler (systemctl restart cups) so that it reads the new type" >&2
