#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/run as the README gives it: --version prints the version and nothing else on standard
# output; the reader starts in the caller's directory, so that a relative path given to it is read
# from there (a refused article source by --preview: its messages name it, status 1).
#   scripts_run_test.sh SOURCE_DIR VERSION
set -euo pipefail
source_dir=$(cd "$1" && pwd) version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

out=$("$source_dir/scripts/run" --version 2>"$work/err") || fail "scripts/run --version: $(cat "$work/err")"
[ "$out" = "quillmere $version" ] || fail "scripts/run --version printed: $out"

mkdir rel
printf 'id: 1\nauthor: a\ntitle: t\n---\nok\n\t\n' >rel/tab.txt
status=0
"$source_dir/scripts/run" --preview rel/tab.txt >"$work/out" 2>"$work/err" </dev/null || status=$?
[ "$status" = 1 ] || fail "--preview rel/tab.txt gave status $status: $(cat "$work/err")"
grep -q '^rel/tab.txt:6:1: error: ' "$work/err" || fail "the relative source was not read from here: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "standard output: $(cat "$work/out")"
[ "$(ls -A "$work" | tr '\n' ' ')" = "err out rel " ] || fail "scripts/run left $(ls -A "$work")"
echo ok
