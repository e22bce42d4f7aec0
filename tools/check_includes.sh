#!/usr/bin/env bash
# Each folder of src/ offers other folders one public header named after it
# (src/surface/surface.h); the model record header run/model_record.h is the one
# other header every step may take, and run/test_seams.h the one seam header
# through which tests install their hooks. This check lists every include of another
# folder's private header in src/, and every include of a private base header
# anywhere outside src/base/ (tests included), and fails when it finds one.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=0
while IFS= read -r line; do
  file=${line%%:*}
  header=$(sed -E 's/.*#include[[:space:]]*"([^"]+)".*/\1/' <<<"${line#*:}")
  target=${header%%/*}
  [ "$target" = "$header" ] && continue            # a header of the same folder, no folder named
  [ -d "src/$target" ] || continue                 # not one of ours
  base=$(basename "$header" .h)
  [ "$base" = "$target" ] && continue              # the folder's public header
  case "$file" in
    src/"$target"/*) continue ;;                   # inside its own folder
  esac
  [ "$header" = run/model_record.h ] && continue
  [ "$header" = run/test_seams.h ] && continue  # the one seam header the tests install hooks through
  if [ "$file" = src/run/model_record.h ] && [[ "$base" == *_fields ]]; then continue; fi
  if [[ "$file" == tests/* || "$file" == bench/* ]] && [ "$target" != base ]; then continue; fi  # tests and benchmarks reach a folder's internals
  echo "$file: includes private header $header"
  bad=1
done < <(grep -rn --include='*.h' --include='*.cpp' -E '^[[:space:]]*#include[[:space:]]*"' src tests bench | sed -E 's/^([^:]+):[0-9]+:/\1:/')
if [ "$bad" = 1 ]; then
  echo "check_includes: include the folder's public header instead" >&2
  exit 1
fi
echo "check_includes: every cross-folder include is of a public header"
