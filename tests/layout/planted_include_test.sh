#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/check-layout fails on each kind of crossing include planted in a copy of src/, and passes
# on the copy as it stands.
set -euo pipefail
project=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/scripts"
  cp -r "$project/src" "$work/tree/src"
  cp "$project/scripts/check-layout" "$work/tree/scripts/"
}

fresh_copy
"$work/tree/scripts/check-layout" "$work/tree" >/dev/null || { echo "the copy as it stands fails"; exit 1; }

# file to plant in | the include planted
plants=(
  'shell/preview.cpp|issue_packer_command.h'
  'voting/vote_file.cpp|../../tools/ansi_import.h'
  'screen/console.cpp|../../tests/support/screen_fixture.h'
  'frame/frame_writer.cpp|screen/console.h'
  'base/cp437.cpp|formats/vote_bytes.h'
  'formats/vote_bytes.cpp|voting/vote_file.h'
  'device/scripted/terminal_scripted.cpp|frame/frame_writer.h'
)
for plant in "${plants[@]}"; do
  file=${plant%%|*}
  header=${plant#*|}
  fresh_copy
  sed -i "1i #include \"$header\"" "$work/tree/src/$file"
  if "$work/tree/scripts/check-layout" "$work/tree" >"$work/out"; then
    echo "$file including \"$header\" passed the check"
    exit 1
  fi
  grep -q "^$file:1: includes \"$header\"" "$work/out" || { echo "not named: $file"; cat "$work/out"; exit 1; }
done
echo "every planted include was named"
