#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages render without a warning from either formatter.
set -euo pipefail
status=0
for page in "$@"; do
  mandoc -T lint -W warning "$page" || status=1
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$warnings"
    status=1
  fi
done
exit $status
