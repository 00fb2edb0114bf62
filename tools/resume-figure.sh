#!/usr/bin/env bash
# Stops a rendered mailing of a long list with a signal after about a
# second, RUNS times for each of SIGINT, SIGTERM and SIGHUP, and checks the
# resume line against the labels in the output: every label of the list
# must be in the PDF made exactly once, or named by the resume line (from
# its --from on), never both and never neither. Prints a line a run and a
# count a signal.
#   tools/resume-figure.sh [BUILD] [RUNS] [LABELS]
# BUILD defaults to build-release; needs pdftotext (poppler-utils), which
# reads the PDFs six at a time.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build-release}"
runs="${2:-20}"
labels="${3:-100000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for ((i = 1; i <= labels; i++)); do
  printf 'MEMBER %d\n%d HIGH STREET\n\n' "$i" "$i"
done >"$work/list.txt"
# Background jobs of a shell without job control ignore SIGINT.
set -m
for signal in INT TERM HUP; do
  for ((run = 1; run <= runs; run++)); do
    name="$work/$signal-$run"
    "$build/vantrel" --addresses "$work/list.txt" --set A:NATURE.DAT \
      --printer "$name.pdf" --quiet 2>"$name.err" &
    pid=$!
    sleep "$(printf '0.%03d' $((500 + RANDOM % 1000 / 2)))"
    sleep 0.25
    kill -s "$signal" "$pid"
    wait "$pid"
    echo $? >"$name.status"
  done
done
set +m
find "$work" -name '*.pdf' -print0 |
  xargs -0 -r -P 6 -I{} sh -c 'pdftotext "$1" "${1%.pdf}.txt"' sh {}
for signal in INT TERM HUP; do
  good=0
  for ((run = 1; run <= runs; run++)); do
    name="$work/$signal-$run"
    from="$(sed -n 's/.*run again with --from \([0-9]*\).*/\1/p' "$name.err" | tail -1)"
    in=0
    verdict=bad
    if [[ -f "$name.pdf" ]]; then
      # The labels in the PDF: 1 to their count, each once.
      grep -o 'MEMBER [0-9]*' "$name.txt" | cut -d' ' -f2 >"$name.seen"
      in="$(wc -l <"$name.seen")"
      distinct="$(sort -un "$name.seen" | wc -l)"
      last="$(sort -n "$name.seen" | tail -1)"
      if [[ "$in" == "$distinct" && "$in" == "${last:-0}" &&
        "$from" == $((in + 1)) ]] &&
        grep -q "into a new file" "$name.err"; then verdict=good; fi
    elif [[ "$from" == 1 ]]; then
      verdict=good
    fi
    [[ $verdict == good ]] && good=$((good + 1))
    echo "SIG$signal run $run: exit $(cat "$name.status"), PDF" \
      "$([[ -f $name.pdf ]] && echo made || echo none), labels in it $in," \
      "resume --from ${from:-none}: $verdict"
  done
  echo "SIG$signal: $good of $runs runs with every label in exactly one" \
    "output or named by the resume line"
done
