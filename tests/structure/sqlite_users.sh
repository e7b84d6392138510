#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# SQLite's C API is used by the store (src/data/store), the structures kept
# beside a table (src/data/kept), the recovery (src/data/recovery) and the
# collation's loadable extension; nowhere else in the program. Prints every
# other source file that names it and fails when there is one.
set -eu
cd "$1/src"
found=0
for file in $(grep -rlE 'sqlite3(ext)?\.h|\bsqlite3_' --include='*.h' --include='*.cpp' . | sort); do
  case "$file" in
    ./data/store/*|./data/kept/*|./data/recovery/*|./data/codecs/nocase_extension.cpp) ;;
    *) echo "src/${file#./} uses SQLite's C API"; found=1 ;;
  esac
done
exit $found
