// SPDX-License-Identifier: MIT
// The VGA text palette, colour by colour.
#include <gtest/gtest.h>

#include "base/vga_palette.h"

namespace {

TEST(VgaPalette, EachColourNumberShowsItsVgaColour) {
    const struct {
        const char* name;
        std::uint32_t rgb;
    } colours[16] = {
        {"black", 0x000000},      {"blue", 0x0000AA},        {"green", 0x00AA00},        {"cyan", 0x00AAAA},
        {"red", 0xAA0000},        {"magenta", 0xAA00AA},     {"brown, not dark yellow", 0xAA5500},
        {"light grey", 0xAAAAAA}, {"dark grey", 0x555555},   {"light blue", 0x5555FF},   {"light green", 0x55FF55},
        {"light cyan", 0x55FFFF}, {"light red", 0xFF5555},   {"light magenta", 0xFF55FF}, {"yellow", 0xFFFF55},
        {"white", 0xFFFFFF},
    };
    for (int c = 0; c < 16; ++c) {
        SCOPED_TRACE(colours[c].name);
        EXPECT_EQ(vga_rgb(c), colours[c].rgb);
        // An attribute's blink or background bits above the four are not the colour's.
        EXPECT_EQ(vga_rgb(c | 0x70), colours[c].rgb);
    }
}

}  // namespace
