#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# doc_links.sh itself: a tree whose links all resolve passes; a link to a missing file, and one that
# climbs out of the tree to a file that is there, each fail it and are named.
#   doc_links_test.sh DOC_LINKS
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/doc/pictures" "$work/doc/examples/articles"
touch "$work/doc/pictures/a.png" "$work/doc/examples/articles/1.txt" "$work/outside.md"
cat >"$work/doc/README.md" <<'END'
![a](pictures/a.png) [guide](guide.md#packing) [web](https://example.org/x) [here](#keys)
[articles](examples/articles/)
END
echo '[back](README.md)' >"$work/doc/guide.md"
"$check" "$work/doc" || { echo "FAIL: a tree of good links was refused"; exit 1; }
echo '[gone](src/base/cp437.cpp)' >>"$work/doc/guide.md"
if out=$("$check" "$work/doc" 2>&1); then echo "FAIL: a missing file passed"; exit 1; fi
grep -q 'guide.md: src/base/cp437.cpp: no such file' <<<"$out" || { echo "FAIL: $out"; exit 1; }
echo '[back](README.md)' >"$work/doc/guide.md"
echo '[out](../outside.md)' >>"$work/doc/README.md"
if out=$("$check" "$work/doc" 2>&1); then echo "FAIL: a link out of the tree passed"; exit 1; fi
grep -q 'README.md: ../outside.md: outside the documentation' <<<"$out" || { echo "FAIL: $out"; exit 1; }
echo "ok"
