#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file of the project says its licence in its first lines
# (after a script's #! line), so that a file copied out of the tree still
# carries it. Prints each file without it and fails when there is one.
set -eu
cd "$1"
missing=0
for file in $(find src tests bench tools scripts packaging .ci -type f \
                \( -name '*.cpp' -o -name '*.h' -o -name '*.sh' -o -name CMakeLists.txt \
                   -o -name install-deps -o -name check-package -o -name run \) ) CMakeLists.txt Makefile; do
  if ! head -n 3 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later'; then
    echo "$file: no SPDX-License-Identifier line"
    missing=1
  fi
done
exit $missing
