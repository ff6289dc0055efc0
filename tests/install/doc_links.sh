#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every relative link of the Markdown files in DIR (an installed documentation directory) names a
# file or directory that is there, inside DIR; links to the web and to places in the same page are
# left alone. Prints each link that leads nowhere, or outside, and exits 1 when there is one.
#   doc_links.sh DIR
set -euo pipefail
dir=$(cd "$1" && pwd -P)
status=0
shopt -s nullglob
files=("$dir"/*.md)
[ ${#files[@]} -gt 0 ] || { echo "no Markdown file in $dir" >&2; exit 1; }
for file in "${files[@]}"; do
  # [text](target) and ![alt](target).
  while IFS= read -r target; do
    case $target in
      http://* | https://* | mailto:* | '#'*) continue ;;
    esac
    resolved=$(realpath -m -- "$dir/${target%%#*}")
    if [ ! -e "$resolved" ]; then
      echo "$(basename "$file"): $target: no such file" >&2
      status=1
    elif [[ $resolved != "$dir" && $resolved != "$dir"/* ]]; then
      echo "$(basename "$file"): $target: outside the documentation" >&2
      status=1
    fi
  done < <(grep -oE '\]\([^) ]+\)' "$file" | sed -E 's/^\]\((.*)\)$/\1/')
done
exit $status
