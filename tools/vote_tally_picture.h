// SPDX-License-Identifier: MIT
// The tally as a picture for the next issue: an 80x25 screen of code-page-437 text and bars in the
// console's own look, drawn by the rasterizer and written as a PNG.
#pragma once

#include <string>

#include "terminal/terminal.h"
#include "vote_export.h"

// The tally's screen: a double frame, the question's title, the votes, the "would pay" groups and
// the most common "how much" answers, each with a bar of full blocks over a shaded track.
CellScreen vote_tally_screen(const VoteTally& tally);

// Draws the screen and writes it to `path` (720x400, whole or not at all); returns an empty string
// or what went wrong.
std::string vote_tally_write_picture(const VoteTally& tally, const std::string& path);
