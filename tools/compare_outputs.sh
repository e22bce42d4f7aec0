#!/usr/bin/env bash
# Runs every example project on a fresh copy of examples/ and compares what each
# run writes (its output files and its console text, run-time lines left out)
# with the copies stored under tests/data/reference_outputs/.
#   tools/compare_outputs.sh [--store] [path/to/torva]
# --store writes the current outputs as the new reference.
set -euo pipefail
cd "$(dirname "$0")/.."
store=0
if [ "${1:-}" = "--store" ]; then store=1; shift; fi
exe=$(realpath "${1:-build/ci/torva}")
ref=tests/data/reference_outputs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for prj in examples/*/*.prj; do
  name=$(basename "$prj" .prj)
  folder=$(basename "$(dirname "$prj")")
  run="$work/$folder-$name"
  cp -r "examples/$folder" "$run"
  (cd "$run" && touch .before && sleep 0.01 && OMP_WAIT_POLICY=PASSIVE OMP_NUM_THREADS=2 "$exe" "$name.prj" >console.txt 2>&1 || true)
  out="$work/out/$folder/$name"
  mkdir -p "$out"
  grep -v -e '^total time to init' -e 'Run time:' -e '^Parallel version of TORVA' "$run/console.txt" >"$out/console.txt" || true
  for f in $(cd "$run" && find . -type f -newer .before ! -name console.txt ! -name out_time.out ! -name .before | sort); do
    mkdir -p "$out/$(dirname "$f")"
    cp "$run/$f" "$out/$f"
  done
  if [ "$store" = 1 ]; then
    rm -rf "${ref:?}/$folder/$name"
    mkdir -p "$ref/$folder"
    cp -r "$out" "$ref/$folder/$name"
  elif ! diff -r "$ref/$folder/$name" "$out" >"$work/diff.txt"; then
    echo "outputs of $prj differ from the stored copies:"
    head -n 40 "$work/diff.txt"
    status=1
  else
    echo "outputs of $prj: identical ($(find "$out" -type f | wc -l) files)"
  fi
done
exit "$status"
