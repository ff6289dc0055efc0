// SPDX-License-Identifier: MIT
// The colour-code writer: text whose colours ride inside it as "|NN" (whole attribute 0-19) and
// "|Bn" (background 0-7 over the last foreground number).
#pragma once

#include "base/bounded_string.h"

// Writes `text` at the cursor, acting on its colour codes; starts in white on black every call.
void write_coded(BoundedString<255> text);
// write_coded, then a new line.
void write_coded_line(BoundedString<255> text);
