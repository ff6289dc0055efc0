// SPDX-License-Identifier: MIT
// The picture encoder against the decoder: any picture of up to 25 rows of up to 80 cells, any
// characters and any attributes without the blink bit, crunched and then expanded with uncrunch,
// gives back exactly its cells, row by row from column 1, and leaves every cell it does not
// cover as it was.
//
// Input: byte 0 the number of rows (mod 26); then for each row a byte whose bit 0 says whether
// the row is written and whose other bits (mod 81) give its length, and two bytes (character,
// attribute) per cell. The picture ends where the input does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "console_model.h"
#include "fuzz_check.h"
#include "picture_encoder.h"
#include "screen/console.h"
#include "screen/pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return -1;
    Art art;
    art.name = "Fuzzed";
    const int rows = data[0] % 26;
    std::size_t i = 1;
    for (int r = 0; r < rows && i < size; ++r) {
        const std::uint8_t head = data[i++];
        if ((head & 1) == 0) {
            art.rows.emplace_back(std::nullopt);
            continue;
        }
        std::vector<ArtCell> cells;
        const std::size_t length = (head >> 1) % 81;
        for (std::size_t c = 0; c < length && i + 1 < size; ++c, i += 2)
            cells.push_back(ArtCell{data[i], static_cast<std::uint8_t>(data[i + 1] & 0x7F)});
        art.rows.emplace_back(std::move(cells));
    }

    const std::vector<std::uint8_t> crunched = crunch_art(art);
    FUZZ_CHECK(crunched.size() <= 0xFFFF, "%zu crunched bytes", crunched.size());

    fill_with_pattern(console.cells, static_cast<unsigned>(size));
    CellScreen expected = console.cells;
    for (std::size_t r = 0; r < art.rows.size(); ++r)
        if (art.rows[r])
            for (std::size_t c = 0; c < art.rows[r]->size(); ++c)
                expected[r * screen_columns + c] = Cell{(*art.rows[r])[c].ch, (*art.rows[r])[c].attr};

    uncrunch(crunched.data(), static_cast<std::uint16_t>(crunched.size()), 0);

    for (int k = 0; k < ModelConsole::cells; ++k) {
        const Cell got = console.cells[static_cast<std::size_t>(k)];
        const Cell want = expected[static_cast<std::size_t>(k)];
        FUZZ_CHECK(got == want, "cell (%d, %d) holds %d in 0x%02X, the picture has %d in 0x%02X", k % 80 + 1,
                   k / 80 + 1, got.ch, got.attr, want.ch, want.attr);
    }
    return 0;
}
