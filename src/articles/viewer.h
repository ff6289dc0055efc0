// SPDX-License-Identifier: MIT
// The article viewer: the header band with title, author and progress bar over rows 1-6, and the
// window of 16 article lines on rows 8-23 that scrolls until Esc.
#pragma once

#include <cstdint>

// Shows the article of `count` lines that load_article found: reads its lines, then runs until Esc.
// Returns without clearing or restoring the screen.
void view_article(std::uint8_t count);

// The header band for the window whose bottom row holds line `position`.
void draw_viewer_header(std::uint8_t position);

// Filled cells of the 18-cell progress bar for `position` of `line_count` lines: position / count
// of the track, rounded half up, never past the track.
int viewer_bar_cells(int position, int line_count);

// Forgets the header band it drew last, as at the program's start (reader_reset).
void viewer_reset();
