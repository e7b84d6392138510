#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The folders of src/ stand in layers: a folder includes only itself and the
# folders below it, so that no subsystem reaches up into one that calls it.
# data/ is layered inside too, by its subfolders. From the bottom up
# (folders on one line are side by side and include neither the other):
#   data (its own files: the status of results, the long-job interface)
#   data/schema
#   data/codecs
#   data/store
#   data/kept
#   data/recovery
#   data/access
#   data/rules
#   statements schedule invoices
#   ui
#   charts reports
#   masterdata budgets
#   receivables
#   recalc
#   transfers
#   scheduled
#   imports einvoices
#   access
#   ledger
#   app
# Prints every include that breaks the order and fails when there is one.
set -eu
src="$1/src"
rank() {
  case "$1" in
    data) echo 0 ;; data/schema) echo 1 ;; data/codecs) echo 2 ;; data/store) echo 3 ;; data/kept) echo 4 ;;
    data/recovery) echo 5 ;; data/access) echo 6 ;; data/rules) echo 7 ;;
    statements|schedule|invoices) echo 10 ;; ui) echo 11 ;; charts|reports) echo 12 ;; masterdata|budgets) echo 13 ;;
    receivables) echo 14 ;; recalc) echo 15 ;; transfers) echo 16 ;; scheduled) echo 17 ;; imports|einvoices) echo 18 ;;
    access) echo 19 ;; ledger) echo 20 ;; app) echo 21 ;;
    *) echo "unknown" ;;
  esac
}
# The folder an include names: "data/store/x.h" is data/store, "data/status.h" data, "ui/x.h" ui.
folder_of_include() {
  case "$1" in
    */*/*) echo "${1%/*}" ;;
    *) echo "${1%%/*}" ;;
  esac
}
broken=0
for file in $(find "$src" -mindepth 2 -name '*.h' -o -mindepth 2 -name '*.cpp' | sort); do
  relative=${file#"$src"/}
  folder=${relative%/*}
  own=$(rank "$folder")
  if [ "$own" = unknown ]; then echo "src/$folder: a folder the layers do not name"; broken=1; continue; fi
  for included in $(sed -n 's/^#include "\([a-z_]*\/[a-z_/]*\.h\)"/\1/p' "$file" | sort -u); do
    other=$(folder_of_include "$included")
    [ "$other" = "$folder" ] && continue
    theirs=$(rank "$other")
    if [ "$theirs" = unknown ] || [ "$theirs" -ge "$own" ]; then
      echo "src/$relative includes $included, which is not below $folder/"
      broken=1
    fi
  done
done
exit $broken
