// The four built-in pictures in the crunched code, the decoder that expands one straight into the
// console's cells, and draw_screen, which draws a picture by name.
#pragma once

#include <cstdint>

struct CrunchedScreen {
    const std::uint8_t* data;  // the crunched bytes, operands included
    std::uint16_t length;      // their count
};

extern const CrunchedScreen MainScreen;
extern const CrunchedScreen ExitScreen;
extern const CrunchedScreen ViewerHeaderScreen;
extern const CrunchedScreen VoteScreen;

// Expands `length` bytes of crunched code into the cells from cell number `first_cell` (0 is row 1,
// column 1). Touches neither text_attr nor the cursor; cells past the screen are discarded.
void uncrunch(const std::uint8_t* data, std::uint16_t length, int first_cell);

// MainScreen clears the screen in text_attr first (cursor to 1, 1); the other three draw over it.
void draw_screen(const CrunchedScreen& picture);
