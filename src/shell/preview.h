// SPDX-License-Identifier: MIT
// The editors' preview: one article source shown in the reader's own viewer, header band and bar
// included, without an issue. The source goes through the packer's rules first; what they refuse
// keeps the reader from starting. Nothing here touches the terminal.
#pragma once

#include <string>

// Reads the article source at `path` and packs it alone into a temporary article file, which the
// settings record names from then on; that file is removed when the program ends. Appends the
// packer's messages about the source to `err`, a line each. Gives the exit status to end with at once (1 when
// the source is refused, 2 when it cannot be read or the temporary file cannot be written), or -1
// when the viewer may start.
int preview_prepare(const char* path, std::string& err);

// Shows the prepared article in the viewer; Esc ends the program with status 0.
[[noreturn]] void preview_article();

// The reader's start on the article source the settings name as the preview: the article packed
// (its refusals printed on standard error before the terminal is taken), the device opened, the
// console started, and the viewer runs until the program ends. Returns only when the source keeps
// the reader from starting, with the exit status. Kept apart from reader_start, so that a program
// without the preview (the browser edition, the tools) carries none of the packer's rules.
int preview_start();

// No article prepared: an earlier preview's temporary article file is removed, as its program's end
// would have removed it (reader_reset).
void preview_reset();
