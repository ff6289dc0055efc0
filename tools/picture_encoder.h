// SPDX-License-Identifier: MIT
// The picture encoder's pieces: reading a picture's source art, crunching it into the byte code
// that uncrunch decodes, and writing the generated C++ constants. The art format is described
// where it is read, in picture_encoder.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One cell of a picture: a code-page-437 byte and its attribute.
struct ArtCell {
    std::uint8_t ch = 32;
    std::uint8_t attr = 7;
    friend bool operator==(const ArtCell&, const ArtCell&) = default;
};

// A picture as its source describes it: rows from row 1 on; a row without a value is not written,
// a written row covers columns 1 to its length.
struct Art {
    std::string name;
    std::vector<std::optional<std::vector<ArtCell>>> rows;
};

// A fault in a picture's source, with the line where it stands.
struct ArtError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the source text of one picture; `origin` names it in error messages. Throws ArtError.
Art parse_art(std::string_view text, std::string_view origin);

// Crunches a picture: foreground and background codes at the start and wherever the attribute
// changes, blank runs and character runs for repeated cells, a new-line code closing every row.
std::vector<std::uint8_t> crunch_art(const Art& art);

// A C++ source file that defines each picture as a CrunchedScreen of its name.
std::string generated_source(const std::vector<Art>& pictures);

// The picture in the user's terminal: glyphs in UTF-8 and the 16 text colours as direct-colour
// escapes; cells the picture does not write are shown as dim dots.
std::string show_art(const Art& art);
