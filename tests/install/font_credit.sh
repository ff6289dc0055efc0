#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Wherever the glyph table made from the VGA font ships, the font's credit and its CC BY-SA 4.0
# go with it: quillmere-shot's help and manual page, the browser edition's page, the Debian
# package's copyright file, the README and the LICENSE.
#   font_credit.sh SOURCE_DIR [QUILLMERE_SHOT]
set -euo pipefail
source_dir=$1 shot=${2:-}
status=0
check() {  # what, text
  local what=$1 text
  text=$(tr -s ' \n' '  ' <<<"$2" | sed 's/\\-/-/g')
  for credit in "VileR" "Ultimate Oldschool PC Font Pack" "int10h.org/oldschool-pc-fonts" \
                "Attribution-ShareAlike 4.0 International"; do
    if [[ $text != *"$credit"* ]]; then
      echo "FAIL: $what does not say \"$credit\"" >&2
      status=1
    fi
  done
}
check "doc/quillmere-shot.1" "$(cat "$source_dir/doc/quillmere-shot.1")"
check "the browser page" "$(cat "$source_dir/src/device/web/index.html")"
check "debian/copyright" "$(cat "$source_dir/debian/copyright")"
check "README.md" "$(cat "$source_dir/README.md")"
check "LICENSE" "$(cat "$source_dir/LICENSE")"
[ -z "$shot" ] || check "quillmere-shot --help" "$("$shot" --help)"
exit $status
