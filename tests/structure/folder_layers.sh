#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The folders of src/ stand in layers: a folder includes only itself and the
# folders below it, so that no subsystem reaches up into one that calls it.
# From the bottom up (folders on one line are side by side and include
# neither the other):
#   data
#   statements invoices
#   ui
#   charts reports
#   masterdata
#   receivables
#   recalc
#   imports
#   access
#   ledger
#   app
# Prints every include that breaks the order and fails when there is one.
set -eu
src="$1/src"
rank() {
  case "$1" in
    data) echo 0 ;; statements|invoices) echo 1 ;; ui) echo 2 ;; charts|reports) echo 3 ;; masterdata) echo 4 ;;
    receivables) echo 5 ;; recalc) echo 6 ;; imports) echo 7 ;; access) echo 8 ;; ledger) echo 9 ;; app) echo 10 ;;
    *) echo "unknown" ;;
  esac
}
broken=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  own=$(rank "$folder")
  if [ "$own" = unknown ]; then echo "src/$folder: a folder the layers do not name"; broken=1; continue; fi
  for file in "$dir"*.h "$dir"*.cpp; do
    [ -e "$file" ] || continue
    for other in $(sed -n 's/^#include "\([a-z_]*\)\/.*"/\1/p' "$file" | sort -u); do
      [ "$other" = "$folder" ] && continue
      theirs=$(rank "$other")
      if [ "$theirs" = unknown ] || [ "$theirs" -ge "$own" ]; then
        echo "src/$folder/$(basename "$file") includes $other/, which is not below $folder/"
        broken=1
      fi
    done
  done
done
exit $broken
