// SPDX-License-Identifier: MIT
// The line input field: one line of bounded length typed at a fixed place, Backspace the only
// editing key, Enter the only way out. Draws only its echo; the field's frame and fill belong to
// the picture behind it.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"

// Places the cursor at (column, row), sets the field's colour with set_text_color and echoes every
// accepted code through write_text until Enter. Returns the text typed, control codes included,
// 0 to max_length (0-254) characters. Keys past a full field are dropped without a sound.
BoundedString<255> read_field(std::uint8_t column, std::uint8_t row, std::uint8_t max_length,
                              std::uint8_t color, std::uint8_t fill);
