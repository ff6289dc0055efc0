#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file of the project names its licence in an SPDX line near its top: C++, JavaScript,
# CMake, shell and the page's HTML, the manual pages and the server examples.
set -euo pipefail
project=$1
cd "$project"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -- "$@"; }
else
  list() { find . -path ./tests/web/node_modules -prune -o -path './build*' -prune -o -type f -print | sed 's|^\./||'; }
fi
missing=0
while IFS= read -r file; do
  [ -f "$file" ] || continue
  case $file in
    *.cpp|*.h|*.js|*.mjs|*.cmake|*.sh|*.html|*.conf|*.example|*.[158]|*CMakeLists.txt|scripts/*|.ci/*|doc/quillmere-serve|debian/rules) ;;
    *) continue ;;
  esac
  case $file in */corpus/*|tests/web/node_modules/*) continue ;; esac
  if ! head -n 3 "$file" | grep -q 'SPDX-License-Identifier: '; then
    echo "$file: no SPDX-License-Identifier line at its top"
    missing=$((missing + 1))
  fi
done < <(list)
if [ "$missing" -gt 0 ]; then
  echo "$missing file(s) without their licence"
  exit 1
fi
