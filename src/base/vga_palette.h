// SPDX-License-Identifier: MIT
// The VGA text palette: the colour each of the 16 colour numbers of an attribute shows, as 0xRRGGBB.
// Colour 6 is brown (0xAA5500), not dark yellow. The terminal path, the rasterizer and the picture
// encoder's preview all take their colours from here.
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::array<std::uint32_t, 16> vga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// 0xRRGGBB of VGA colour 0-15 (the number's low four bits).
constexpr std::uint32_t vga_rgb(int vga_color) { return vga_palette[static_cast<std::size_t>(vga_color & 15)]; }
