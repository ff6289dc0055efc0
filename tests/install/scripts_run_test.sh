#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/run as the README gives it: --version prints the version and nothing else on standard
# output; the reader starts in the caller's directory, so that a relative path given to it is read
# from there: a refused article source by --preview (its messages name it, status 1), and an issue
# by --issue, whose article the reader then opens and shows (in a tmux pane of its own socket).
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

# The article of an issue named by a relative path, opened in the reader: Enter on the first entry
# of the main menu, Enter on the first of its section (the article of id 1).
printf 'id: 1\nauthor: Named Author\ntitle: Editorial\n---\nTHE NAMED ISSUE\n' >rel/1.txt
"$source_dir/build-reader/tools/quillmere-pack" -o rel/qm1.dat rel/1.txt 2>/dev/null || fail "packing the named issue"
socket=quillmere-run-test-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$work" \
  "$source_dir/scripts/run --issue rel/qm1.dat 2>/dev/null; sleep 30"
shows() {  # waits up to 20 s for the pane to show $1
  for _ in $(seq 200); do
    if tmux -L "$socket" capture-pane -p 2>/dev/null | grep -q -- "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}
shows "Quillmere Info" || fail "the main menu did not come: $(tmux -L "$socket" capture-pane -p)"
tmux -L "$socket" send-keys Enter
shows "Editorial" || fail "the section menu did not come: $(tmux -L "$socket" capture-pane -p)"
tmux -L "$socket" send-keys Enter
shows "THE NAMED ISSUE" || fail "the named issue's article is not shown: $(tmux -L "$socket" capture-pane -p)"
echo ok
