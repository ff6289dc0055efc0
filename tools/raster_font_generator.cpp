// SPDX-License-Identifier: MIT
// The glyph table generator: at build time it rasterises the 9x16 VGA font at its own pixel size
// with FreeType and writes the 256 code-page-437 glyphs as a C++ table of 16 rows of 8 bits each
// (bit 7 the leftmost column). The ninth column is not kept: the rasterizer derives it, so the
// generator checks that the font's own ninth column follows the same rule and refuses it otherwise.
//   raster_font_generator FONT.ttf OUT.cpp
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/cp437.h"

namespace {

constexpr int glyph_width = 9;
constexpr int glyph_height = 16;

using Glyph = std::array<std::uint16_t, glyph_height>;  // bit 8 the leftmost of 9 columns

struct FontError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The glyph that shows `byte`, placed in its 9x16 cell: the cell's top is the font's ascender.
Glyph render(FT_Face face, std::uint8_t byte) {
    const char32_t code_point = cp437_glyph(byte);
    const FT_UInt index = FT_Get_Char_Index(face, code_point);
    if (index == 0) throw FontError("no glyph for U+" + hex(code_point, 4) + " (byte 0x" + hex(byte, 2) + ")");
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
        throw FontError("cannot render U+" + hex(code_point, 4));
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        throw FontError("U+" + hex(code_point, 4) + " is not a bitmap of one bit a pixel");
    const int top = static_cast<int>(face->size->metrics.ascender >> 6) - slot->bitmap_top;
    Glyph glyph{};
    for (unsigned r = 0; r < bitmap.rows; ++r) {
        for (unsigned c = 0; c < bitmap.width; ++c) {
            if (((bitmap.buffer[r * bitmap.pitch + c / 8] >> (7 - c % 8)) & 1) == 0) continue;
            const int row = top + static_cast<int>(r);
            const int column = slot->bitmap_left + static_cast<int>(c);
            if (row < 0 || row >= glyph_height || column < 0 || column >= glyph_width)
                throw FontError("U+" + hex(code_point, 4) + " reaches outside its 9x16 cell");
            glyph[row] |= static_cast<std::uint16_t>(1u << (glyph_width - 1 - column));
        }
    }
    return glyph;
}

// The line-drawing characters 0xC0-0xDF repeat their eighth column in the ninth; all others leave it blank.
void check_ninth_column(std::uint8_t byte, const Glyph& glyph) {
    const bool repeats = byte >= 0xC0 && byte <= 0xDF;
    for (int row = 0; row < glyph_height; ++row) {
        const bool eighth = (glyph[row] & 2) != 0;
        const bool ninth = (glyph[row] & 1) != 0;
        if (ninth != (repeats && eighth))
            throw FontError("byte 0x" + hex(byte, 2) + ", row " + std::to_string(row) +
                            ": the ninth column is not the one a VGA draws");
    }
}

std::string generated_source(FT_Face face) {
    std::ostringstream out;
    out << "// SPDX-License-Identifier: CC-BY-SA-4.0\n"
           "// Generated at build time by raster_font_generator from the 9x16 VGA font. Do not edit.\n"
           "// The glyphs are those of the IBM VGA 9x16 font of VileR's Ultimate Oldschool PC Font Pack\n"
           "// (https://int10h.org/oldschool-pc-fonts/), under the Creative Commons Attribution-ShareAlike\n"
           "// 4.0 International licence (https://creativecommons.org/licenses/by-sa/4.0/).\n"
           "#include \"raster/raster_font.h\"\n\n"
           "const RasterFont raster_font = {{\n";
    for (int byte = 0; byte < 256; ++byte) {
        const Glyph glyph = render(face, static_cast<std::uint8_t>(byte));
        check_ninth_column(static_cast<std::uint8_t>(byte), glyph);
        out << "    {{";
        for (int row = 0; row < glyph_height; ++row) out << (row ? ", " : "") << "0x" << hex(glyph[row] >> 1, 2);
        out << "}},  // 0x" << hex(byte, 2) << "\n";
    }
    out << "}};\n";
    return out.str();
}

constexpr std::string_view usages[] = {"FONT.ttf OUT.cpp"};
constexpr CommandLineProgram command_line{
    "raster_font_generator", {}, usages,
    "Rasterises the 9x16 VGA font FONT.ttf into the glyph table OUT.cpp.", true};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> operands;
    CommandLineReader reader(command_line, argc, argv);
    for (CommandLineItem item = reader.next(); item.kind != CommandLineKind::end; item = reader.next()) {
        if (item.kind != CommandLineKind::operand) return command_line_finish(item, reader.text());
        operands.emplace_back(item.value);
    }
    if (operands.size() != 2)
        return command_line_finish(reader.refuse({"give the font and the file to write"}), reader.text());
    const std::string font_path = operands[0];
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    try {
        if (FT_Init_FreeType(&library) != 0) throw FontError("FreeType does not start");
        if (FT_New_Face(library, font_path.c_str(), 0, &face) != 0) throw FontError("cannot be opened as a font");
        if (FT_Set_Pixel_Sizes(face, 0, glyph_height) != 0) throw FontError("has no 16-pixel size");
        if ((face->size->metrics.height >> 6) != glyph_height || (face->size->metrics.max_advance >> 6) != glyph_width)
            throw FontError("is not a font of 9x16 cells");
        const std::string source = generated_source(face);
        std::ofstream out(operands[1], std::ios::binary | std::ios::trunc);
        out << source;
        out.close();
        if (!out) throw FontError(operands[1] + " cannot be written");
    } catch (const FontError& error) {
        std::cerr << "raster_font_generator: " << font_path << ": " << error.what() << "\n";
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
        return 1;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
