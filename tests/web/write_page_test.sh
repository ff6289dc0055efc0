#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The page's layout step writes the vote endpoint into the page's meta as attribute text, and refuses
# what is neither an http(s) URL nor a path of the site.
set -euo pipefail
page=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cmake -DPAGE="$page" -DOUT="$out" "-DENDPOINT=https://votes.example/vote?a=1&b=\"x\"<y>" -P "$(dirname "$page")/write_page.cmake"
grep -qF '<meta name="quillmere-vote-endpoint" content="https://votes.example/vote?a=1&amp;b=&quot;x&quot;&lt;y&gt;">' "$out" ||
  fail "the endpoint is not in the page as attribute text: $(grep vote-endpoint "$out")"
cmake -DPAGE="$page" -DOUT="$out" -DENDPOINT= -P "$(dirname "$page")/write_page.cmake"
cmp -s "$page" "$out" || fail "without an endpoint the page is not laid out as it stands"
if cmake -DPAGE="$page" -DOUT="$out" "-DENDPOINT=javascript:alert(1)" -P "$(dirname "$page")/write_page.cmake" 2>/dev/null; then
  fail "a javascript: endpoint was written"
fi
echo ok
