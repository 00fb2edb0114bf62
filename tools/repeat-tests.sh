#!/usr/bin/env bash
# Runs the whole test suite of build-test RUNS times in a row (default 20)
# with ctest -j, while a build in build-load keeps every core busy; stops
# at nothing, and says how many runs passed. Each run's output is kept in
# build-test/repeat-N.log.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-20}"
cores="$(nproc)"
cmake -S "$top" -B "$top/build-load" -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON >/dev/null
# The stop mark lives in a folder of our own: a name merely chosen in
# /tmp could be taken by someone else first.
marks="$(mktemp -d)"
stop="$marks/stop"
# The load runs in a process group of its own, so that it ends with this
# script however the script ends: a background job would not see Ctrl-C
# and would go on building.
set -m
(while [ ! -e "$stop" ]; do
   cmake --build "$top/build-load" --clean-first -j"$cores" >/dev/null 2>&1
 done) &
load=$!
set +m
end_load() {
  touch "$stop"
  kill -- "-$load" 2>/dev/null || true
  wait "$load" 2>/dev/null || true
  rm -rf "$marks"
}
trap end_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
sleep 20  # the load build under way
passed=0
for run in $(seq 1 "$runs"); do
  log="$top/build-test/repeat-$run.log"
  start=$(date +%s)
  if (cd "$top/build-test" && ctest -j"$cores" --output-on-failure >"$log" 2>&1); then
    passed=$((passed + 1))
    result=passed
  else
    result=FAILED
  fi
  echo "run $run: $result in $(($(date +%s) - start)) s, load $(cut -d' ' -f1 /proc/loadavg)"
done
echo "$passed of $runs runs passed"
[ "$passed" -eq "$runs" ]
