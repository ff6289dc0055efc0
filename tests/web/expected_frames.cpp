// SPDX-License-Identifier: MIT
// The pictures the browser edition's canvas must show, for the browser tests: the reader run on the
// scripted device from the current directory with the keys given, until it waits past them or
// ends, and its last frame as the rasterizer draws it in each phase of blink and cursor. Also the
// vote file for three answers, as its rules write it out by hand.
//   web_expected_frames KEY...      four 720x400 RGB images on standard output: glyphs of blinking
//                                   cells shown with the cursor, shown without, hidden with, hidden
//                                   without; "waits" or "ended STATUS", then "hint" and the key
//                                   hint's bytes in hexadecimal, then each of the 25 rows as "row"
//                                   and its glyphs in UTF-8, then "targets" and where a pointer
//                                   acts (column, first row, width, count, selected, scrolls), on
//                                   standard error
//   web_expected_frames --vote HANDLE WOULD_PAY HOW_MUCH   the vote file's bytes, for answers
//                                   given as the hexadecimal digits of their bytes
//   web_expected_frames --keys      the reader's key table, a line a key: its name, the browser's
//                                   name for it and its code, so that the browser tests' steps take
//                                   their keys from the one table
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../voting/expected_vote_file.h"
#include "base/cp437.h"
#include "base/pc_keys.h"
#include "raster/raster.h"
#include "screen/console.h"
#include "device/scripted/terminal_scripted.h"
#include "shell/reader.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--vote") {
        if (args.size() != 4) return 2;
        std::vector<std::string> answers;
        for (std::size_t i = 1; i < 4; ++i) {
            std::string answer;
            for (std::size_t k = 0; k + 1 < args[i].size(); k += 2)
                answer.push_back(static_cast<char>(std::stoi(args[i].substr(k, 2), nullptr, 16)));
            answers.push_back(answer);
        }
        const std::string bytes = expected_file(answers[0], answers[1], answers[2]);
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return 0;
    }
    if (!args.empty() && args[0] == "--keys") {
        for (const PcKey& key : pc_key_table)
            std::printf("%.*s %.*s %d\n", static_cast<int>(key.name.size()), key.name.data(),
                        static_cast<int>(key.browser.size()), key.browser.data(), key.code);
        return 0;
    }
    std::vector<int> keys;
    for (const std::string& arg : args) keys.push_back(std::stoi(arg, nullptr, 0));

    scripted_reset();
    reader_reset();
    scripted_keys(keys);
    try {
        reader_start();
    } catch (const ScriptExhausted&) {
        std::fprintf(stderr, "waits\n");
    } catch (const ProgramEnded& end) {
        std::fprintf(stderr, "ended %d\n", end.status);
    }
    const ShownFrame& frame = scripted_last_frame();
    std::fprintf(stderr, "hint ");
    for (const char c : frame.key_hint.view()) std::fprintf(stderr, "%02x", static_cast<unsigned char>(c));
    std::fprintf(stderr, "\n");
    for (int row = 0; row < screen_rows; ++row) {
        std::string text;
        for (int column = 0; column < screen_columns; ++column) {
            char glyph[4];
            const int n = cp437_glyph_utf8(frame.cells[static_cast<std::size_t>(row * screen_columns + column)].ch, glyph);
            text.append(glyph, static_cast<std::size_t>(n));
        }
        std::fprintf(stderr, "row %s\n", text.c_str());
    }
    const PointerTargets& t = frame.targets;
    std::fprintf(stderr, "targets %d %d %d %d %d %d\n", t.column, t.first_row, t.width, t.count, t.selected,
                 t.scrolls ? 1 : 0);
    static RasterImage image;
    for (const bool blink_shown : {true, false})
        for (const bool cursor_shown : {true, false}) {
            raster_draw(frame.cells, blink_shown, frame.cursor_column, frame.cursor_row,
                        frame.cursor_visible && cursor_shown, image);
            std::fwrite(image.data(), 1, image.size(), stdout);
        }
    return 0;
}
