#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a program carries: `reader` PROGRAM holds none of the packer's command or the ANSI import;
# `tools` PROGRAM... needs no curses library and holds no device.
set -euo pipefail
kind=$1
shift
status=0
case $kind in
reader)
  symbols=$(nm -C "$1" | grep -E 'issue_packer_run|ansi_import|AnsiImport' || true)
  if [ -n "$symbols" ]; then
    echo "$1 carries the packer's command or the ANSI import:"
    echo "$symbols"
    status=1
  fi
  ;;
tools)
  for program in "$@"; do
    needed=$(readelf -d "$program" | grep -E 'NEEDED.*(ncurses|tinfo)' || true)
    devices=$(nm -C "$program" | grep -E ' T terminal_(start|show|read_key|end)\b' || true)
    if [ -n "$needed$devices" ]; then
      echo "$program links a device:"
      echo "$needed$devices"
      status=1
    fi
  done
  ;;
esac
exit $status
