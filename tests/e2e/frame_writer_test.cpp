// SPDX-License-Identifier: MIT
// The frame writer's bytes read by libvterm: after every frame the terminal shows exactly the
// frame, glyph and colours, whichever way the writer chose (plain cells, a clear, rows moved by
// line deletes and inserts or in a scroll region); and the viewer's one-row scrolls move rows
// rather than write them.
#include "frame/frame_writer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "screen/console.h"
#include "screen/pictures.h"
#include "frame/terminal_colors.h"

namespace {

// A 256-colour terminal: VGA colour c is palette entry 16 + c, so every colour reads back apart.
FrameTerminal test_terminal() {
    FrameColorParams fg, bg;
    for (std::size_t c = 0; c < fg.size(); ++c) {
        fg[c].assign("38;5;" + std::to_string(16 + c));
        bg[c].assign("48;5;" + std::to_string(16 + c));
    }
    return frame_terminal_make(TerminalColorKind::palette, fg, bg, frame_glyphs_utf8());
}

class Terminal {
public:
    explicit Terminal(int rows = screen_rows, int columns = screen_columns) : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Terminal() { vterm_free(vt_); }
    void feed(const char* bytes, std::size_t n) { vterm_input_write(vt_, bytes, n); }

    // The first cell that differs from the frame, or an empty string.
    bool black_is_default = false;
    bool solid_blocks = false;  // a full block that does not blink may show as a blank on its colour

    std::string differs_from(const CellScreen& frame) const {
        for (int r = 0; r < screen_rows; ++r)
            for (int c = 0; c < screen_columns; ++c) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
                const Cell want = frame[static_cast<std::size_t>(r * screen_columns + c)];
                const char32_t glyph = cp437_glyph(want.ch);
                const char32_t got = cell.chars[0] ? cell.chars[0] : U' ';
                const bool blank = glyph == U' ';
                auto index = [](const VTermColor& color) {
                    return VTERM_COLOR_IS_INDEXED(&color) ? color.indexed.idx - 16 : -1;
                };
                const int want_bg = want.attr >> 4 & 7;
                bool ok = got == glyph && index(cell.bg) == (black_is_default && want_bg == 0 ? -1 : want_bg);
                if (solid_blocks && want.ch == 0xDB && !(want.attr & 0x80) && got == U' ')
                    ok = index(cell.bg) == (want.attr & 15) && !cell.attrs.blink;
                else if (!blank)
                    ok = ok && index(cell.fg) == (want.attr & 15) && cell.attrs.blink == ((want.attr & 0x80) != 0);
                if (!ok)
                    return "cell (" + std::to_string(c + 1) + ", " + std::to_string(r + 1) + ") should be byte " +
                           std::to_string(want.ch) + " attr " + std::to_string(want.attr) + ", shows U+" +
                           std::to_string(static_cast<unsigned>(got)) + " fg " + std::to_string(index(cell.fg)) +
                           " bg " + std::to_string(index(cell.bg));
            }
        return {};
    }

    // The cells outside the 80x25 screen that are not blank in the terminal's own colours.
    int marked_outside(int rows, int columns) const {
        int marked = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                if (r < screen_rows && c < screen_columns) continue;
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
                if ((cell.chars[0] && cell.chars[0] != U' ') || !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) ++marked;
            }
        return marked;
    }

    VTermScreenCell cell_at(int column, int row) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        return cell;
    }

    // The first `length` cells of row `row` (1-based) as ASCII.
    std::string text(int row, int length) const {
        std::string out;
        for (int c = 1; c <= length; ++c) {
            const VTermScreenCell cell = cell_at(c, row);
            out += cell.chars[0] ? static_cast<char>(cell.chars[0]) : ' ';
        }
        return out;
    }

    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// Frames drawn one after another on one terminal. libvterm erases in the pen's colours; a
// terminal said to erase in its own must come out right on it all the same.
struct Drawing {
    static constexpr std::string_view hints = "\x1b[26HF1 Help\x1b[H";  // 6 marked cells
    FrameTerminal terminal = test_terminal();
    FrameState state;
    std::unique_ptr<FrameTrials> trials = std::make_unique<FrameTrials>();
    Terminal screen;
    std::vector<char> out = std::vector<char>(frame_writer_max_bytes);
    // Without background colour erase, black backgrounds are the terminal's own, as they are
    // on the terminals with few colours: erased cells must then read as black. A larger terminal
    // holds key hints under the screen.
    explicit Drawing(bool back_color_erase = true, int rows = screen_rows, int columns = screen_columns)
        : screen(rows, columns) {
        terminal.exact_size = rows == screen_rows && columns == screen_columns;
        if (!terminal.exact_size) screen.feed(hints.data(), hints.size());
        terminal.back_color_erase = back_color_erase;
        if (!back_color_erase) {
            for (FrameLook& look : terminal.looks)
                if (look.bg == 0) look.bg = frame_default_color;
            screen.black_is_default = true;
        }
        frame_state_cleared(state);
    }
    std::string draw(const CellScreen& frame, bool place_cursor = false, int column = 1, int row = 1) {
        const std::size_t n = frame_writer_draw(terminal, state, *trials, frame, place_cursor, column, row, out.data());
        screen.feed(out.data(), n);
        return std::string(out.data(), n);
    }
};

CellScreen filled(std::uint8_t attr) {
    CellScreen s;
    s.fill(Cell{' ', attr});
    return s;
}

void put(CellScreen& s, int column, int row, std::string_view text, std::uint8_t attr) {
    for (char c : text) {
        if (column > screen_columns) break;
        s[static_cast<std::size_t>((row - 1) * screen_columns + column - 1)] = Cell{static_cast<std::uint8_t>(c), attr};
        ++column;
    }
}

// The viewer's screen with article lines first..first+15 on rows 8-23.
CellScreen viewer(int first) {
    CellScreen s = filled(0x0F);
    for (int c = 1; c <= screen_columns; ++c) put(s, c, 1, "\xDB", 0x07);
    put(s, 9, 6, "A title", 0x2A);
    for (int r = 8; r <= 23; ++r) {
        const int line = first + r - 8;
        put(s, 1, r, "line " + std::to_string(line), static_cast<std::uint8_t>(line % 15 + 1));
        put(s, 12, r, std::string(static_cast<std::size_t>(line % 50), static_cast<char>('a' + line % 26)), 0x07);
    }
    return s;
}

TEST(FrameWriter, EveryFrameOfAWalkStandsOnTheTerminalExactly) {
    struct Row {
        const char* name;
        std::vector<CellScreen> frames;
    };
    CellScreen every_byte = filled(0x07);
    for (int i = 0; i < 256 * 7; ++i)
        every_byte[static_cast<std::size_t>(i)] =
            Cell{static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i / 7 & 0xFF)};
    CellScreen backgrounds = filled(0x1F);
    for (int r = 1; r <= screen_rows; ++r)
        put(backgrounds, 1, r, std::string(static_cast<std::size_t>(r * 3), ' '),
            static_cast<std::uint8_t>(r % 8 << 4));
    const Row rows[] = {
        {"the viewer scrolled down and up a line at a time", {viewer(1), viewer(2), viewer(3), viewer(2), viewer(1)}},
        {"the viewer by pages, to its end and its start",
         {viewer(1), viewer(17), viewer(33), viewer(17), viewer(135), viewer(1)}},
        {"every byte in every attribute, then blanks", {every_byte, filled(0x00), every_byte, filled(0x4E)}},
        {"blank runs in many backgrounds, erased", {filled(0x07), backgrounds, filled(0x1F), backgrounds}},
        {"rows moved by several at once", {viewer(1), viewer(5), viewer(1), viewer(9), viewer(4)}},
    };
    for (const Row& row : rows)
        for (bool bce : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (bce ? "" : ", no background colour erase"));
            Drawing d(bce);
            for (std::size_t i = 0; i < row.frames.size(); ++i) {
                SCOPED_TRACE("frame " + std::to_string(i));
                d.draw(row.frames[i]);
                EXPECT_EQ(d.screen.differs_from(row.frames[i]), "");
            }
        }
}

TEST(FrameWriter, RandomEditsAndRowMovesAlwaysEndOnTheFrame) {
    struct Row {
        const char* name;
        bool bce;
        int rows, columns;
    };
    const Row rows[] = {
        {"80x25, background colour erase", true, 25, 80},
        {"80x25, no background colour erase", false, 25, 80},
        {"132x43, background colour erase", true, 43, 132},
        {"200x60, no background colour erase", false, 60, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::mt19937 random(20261222);
        Drawing d(row.bce, row.rows, row.columns);
        CellScreen frame = filled(0x07);
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            switch (random() % 4) {
                case 0: {  // a few cells anywhere
                    const int n = static_cast<int>(random() % 40);
                    for (int i = 0; i < n; ++i)
                        frame[random() % frame.size()] =
                            Cell{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
                    break;
                }
                case 1: {  // a block of rows moved up or down, as the console's line delete and insert do
                    const int top = 1 + static_cast<int>(random() % 20),
                              height = 2 + static_cast<int>(random() % (25 - top));
                    const int by = 1 + static_cast<int>(random() % 3);
                    const bool up = random() % 2;
                    CellScreen moved = frame;
                    for (int r = top; r < top + height && r <= screen_rows; ++r) {
                        const int from = up ? r + by : r - by;
                        for (int c = 1; c <= screen_columns; ++c)
                            moved[static_cast<std::size_t>((r - 1) * screen_columns + c - 1)] =
                                from >= 1 && from <= screen_rows
                                    ? frame[static_cast<std::size_t>((from - 1) * screen_columns + c - 1)]
                                    : Cell{' ', 0x07};
                    }
                    frame = moved;
                    break;
                }
                case 2:  // a row of text with a blank tail
                    put(frame, 1, 1 + static_cast<int>(random() % 25), std::string(80, ' '),
                        static_cast<std::uint8_t>(random() % 128));
                    put(frame, 1, 1 + static_cast<int>(random() % 25), "some words",
                        static_cast<std::uint8_t>(random()));
                    break;
                default:  // the whole screen
                    frame = random() % 2 ? filled(static_cast<std::uint8_t>(random()))
                                         : viewer(static_cast<int>(random() % 100));
                    break;
            }
            d.draw(frame);
            ASSERT_EQ(d.screen.differs_from(frame), "");
            if (row.rows > screen_rows) {
                ASSERT_EQ(d.screen.marked_outside(row.rows, row.columns), 6);
                ASSERT_EQ(d.screen.text(26, 7), "F1 Help");
            }
        }
    }
}

TEST(FrameWriter, AOneRowScrollDeletesOrInsertsALineAndWritesOnlyTheNewRow) {
    struct Row {
        const char* name;
        int from, to;
        const char* line_op;  // a line delete or insert, or the line feed or reverse index of a region
        const char* region_op;
        std::string new_line;
    };
    const Row rows[] = {
        {"Down", 5, 6, "\x1b[M", "\n", "line 21"},
        {"Up", 6, 5, "\x1b[L", "\x1bM", "line 5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Drawing d;
        d.draw(viewer(row.from));
        const std::string bytes = d.draw(viewer(row.to));
        const bool in_region = std::regex_search(bytes, std::regex("\x1b\\[[0-9]+;[0-9]+r")) &&
                               bytes.find(row.region_op) != std::string::npos;
        EXPECT_TRUE(bytes.find(row.line_op) != std::string::npos || in_region) << bytes;
        EXPECT_NE(bytes.find(row.new_line), std::string::npos);
        // No other article line is written again.
        EXPECT_EQ(bytes.find("line "), bytes.rfind("line "));
        EXPECT_EQ(d.screen.differs_from(viewer(row.to)), "");
    }
}

TEST(FrameWriter, TheBlankScreenAfterAPictureIsAClear) {
    // The screen the reader ends on: text over the upper half, its lower half blank already, as
    // the closing picture leaves it, the pen left on another background. Rows of blanks could be
    // moved up over the text and the rows that come in erased one by one; a pen and a clear take
    // fewer bytes than any of that.
    CellScreen picture = filled(0x07);
    for (int r = 1; r <= 12; ++r) put(picture, 3, r, std::string(60, static_cast<char>('A' + r)), static_cast<std::uint8_t>(r));
    put(picture, 70, 12, "  end  ", 0x1F);
    for (const bool back_color_erase : {true, false}) {
        SCOPED_TRACE(back_color_erase ? "erases in the pen's colours" : "erases in its own colours");
        Drawing d(back_color_erase);
        d.draw(picture);
        const std::string bytes = d.draw(filled(0x07));
        EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos) << bytes;
        EXPECT_LT(bytes.size(), 40u) << bytes;
        EXPECT_EQ(d.screen.differs_from(filled(0x07)), "");
    }
}

TEST(FrameWriter, WhereARegionCostsTheTerminalMoreRowsMoveByLineOperations) {
    // As in a tmux pane, which sets a region of its own for each scroll in one and gives it back
    // after every update: a region the writer kept is set again there all the same.
    struct Row {
        const char* name;
        int from, to;
        const char* line_op;
    };
    const Row rows[] = {{"Down", 5, 6, "\x1b[M"}, {"Up", 6, 5, "\x1b[L"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Drawing d;
        // A scroll first where a region costs nothing more, which leaves one kept.
        d.draw(viewer(row.from + row.from - row.to));
        d.draw(viewer(row.from));
        d.terminal.region_cost = 30;
        const std::string bytes = d.draw(viewer(row.to));
        EXPECT_NE(bytes.find(row.line_op), std::string::npos) << bytes;
        EXPECT_FALSE(std::regex_search(bytes, std::regex("\x1b\\[[0-9]+;[0-9]+r"))) << bytes;
        EXPECT_EQ(d.screen.differs_from(viewer(row.to)), "");
        // The next scroll alike.
        d.draw(viewer(row.to + row.to - row.from));
        EXPECT_EQ(d.screen.differs_from(viewer(row.to + row.to - row.from)), "");
    }
}

TEST(FrameWriter, TheCursorIsLeftWhereTheFrameAsks) {
    const struct { int column, row; } places[] = {{1, 1}, {80, 25}, {33, 15}, {1, 25}, {80, 1}};
    Drawing d;
    for (const auto& place : places) {
        SCOPED_TRACE(std::to_string(place.column) + ", " + std::to_string(place.row));
        d.draw(viewer(place.column), true, place.column, place.row);
        const VTermPos at = d.screen.cursor();
        EXPECT_EQ(at.col + 1, place.column);
        EXPECT_EQ(at.row + 1, place.row);
    }
}

TEST(FrameWriter, OnALargerTerminalTheAreaAroundTheScreenIsLeftAlone) {
    // Line deletes, inserts, erases and clears would reach past the 80x25 screen there, and the
    // row under it holds key hints, which scrolling rows must not move.
    Drawing d(true, 43, 132);
    const CellScreen frames[] = {viewer(1), viewer(2), viewer(3), viewer(2), viewer(1),  filled(0x4E),
                                 viewer(135), viewer(131), viewer(1), viewer(5), viewer(4)};
    for (const CellScreen& frame : frames) {
        d.draw(frame);
        EXPECT_EQ(d.screen.differs_from(frame), "");
        EXPECT_EQ(d.screen.marked_outside(43, 132), 6);  // "F1" and "Help"
        EXPECT_EQ(d.screen.text(26, 7), "F1 Help");
    }
}

TEST(FrameWriter, ATerminalWithoutTheShorterMovesGetsOnlyTheMovesItTakes) {
    // As a VT220's description has it: no column or row address, no several lines at once.
    Drawing d;
    d.terminal.column_address = d.terminal.row_address = d.terminal.many_lines = false;
    const CellScreen frames[] = {viewer(1), viewer(2), viewer(5), viewer(4), viewer(1), filled(0x17), viewer(9)};
    for (const CellScreen& frame : frames) {
        const std::string bytes = d.draw(frame);
        EXPECT_EQ(d.screen.differs_from(frame), "");
        for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
            std::size_t end = at + 2;
            while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
            ASSERT_LT(end, bytes.size());
            const std::string sequence = bytes.substr(at, end + 1 - at);
            EXPECT_NE(bytes[end], 'G') << sequence;
            EXPECT_NE(bytes[end], 'd') << sequence;
            if (bytes[end] == 'M' || bytes[end] == 'L') {
                EXPECT_EQ(end, at + 2) << sequence;
            }
        }
    }
}

}  // namespace

// A full block that does not blink goes out as a blank on its foreground colour: the same look,
// without the seams of a font's block glyph, in fewer bytes. A blinking one stays a block.
TEST(FrameWriter, FullBlocksGoOutAsBlanksOnTheirColour) {
    CellScreen every_attribute = filled(0x07);
    for (int a = 0; a < 256; ++a) {
        put(every_attribute, a % 40 * 2 + 1, a / 40 + 1, "\xDB", static_cast<std::uint8_t>(a));
        put(every_attribute, a % 40 * 2 + 2, a / 40 + 1, "x", static_cast<std::uint8_t>(a));
    }
    Drawing d;
    d.terminal.solid_blocks = d.screen.solid_blocks = true;
    d.draw(every_attribute);
    EXPECT_EQ(d.screen.differs_from(every_attribute), "");
    for (int a = 0; a < 256; ++a) {
        SCOPED_TRACE("attribute " + std::to_string(a));
        const VTermScreenCell cell = d.screen.cell_at(a % 40 * 2 + 1, a / 40 + 1);
        const bool blink = a & 0x80;
        EXPECT_EQ(cell.chars[0] ? cell.chars[0] : U' ', blink ? U'\u2588' : U' ');
        if (!blink) {
            EXPECT_EQ(cell.bg.indexed.idx, 16 + (a & 15)) << "the block's colour stands behind the blank";
        }
    }

    // The main screen's picture, walls of blocks.
    console_start();
    draw_screen(MainScreen);
    std::size_t bytes[2] = {};
    for (bool solid : {false, true}) {
        Drawing picture;
        picture.terminal.solid_blocks = picture.screen.solid_blocks = solid;
        bytes[solid] = picture.draw(console.cells).size();
        EXPECT_EQ(picture.screen.differs_from(console.cells), "");
    }
    EXPECT_LT(bytes[1], bytes[0]);
}

// A terminal keeps each pen change it has worked out, by the pen it had and the pen it is given:
// whatever pens one drawing went through, a frame's bytes are those a terminal new to every pen
// change sends from the same state.
TEST(FrameWriter, PenChangesKeptFromEarlierFramesAreThoseWorkedOutAnew) {
    CellScreen every_attribute = filled(0x07);
    for (int i = 0; i < 256 * 7; ++i)
        every_attribute[static_cast<std::size_t>(i)] =
            Cell{static_cast<std::uint8_t>('A' + i % 26), static_cast<std::uint8_t>(i * 37 / 7 & 0xFF)};
    CellScreen stripes = filled(0x07);
    for (int r = 1; r <= screen_rows; ++r)
        for (int c = 1; c <= screen_columns; c += 2)
            put(stripes, c, r, "xy", static_cast<std::uint8_t>((r * 11 + c * 5) & 0xFF));
    CellScreen few = filled(0x1F);
    put(few, 3, 4, "bright", 0x9E);
    put(few, 3, 5, "reversed", 0x70);
    put(few, 3, 6, "plain", 0x07);
    struct Row {
        const char* name;
        std::vector<CellScreen> frames;
        bool pen_lost_between = false;  // the pen made the terminal's own by another writer (the hint row)
    };
    const Row rows[] = {
        {"every attribute after other pens", {every_attribute, stripes, every_attribute}},
        {"the same looks from other pens", {stripes, few, stripes, few}},
        {"a pen change where the pen is not known", {few, stripes, few}, true},
        {"the viewer", {viewer(1), viewer(2), viewer(17), viewer(1)}},
    };
    for (bool bce : {true, false}) {
        // One drawing goes through every row, so that its terminal has kept the pen changes of
        // all those before.
        Drawing kept(bce);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (bce ? "" : ", no background colour erase"));
            kept.state = FrameState{};
            frame_state_cleared(kept.state);
            kept.screen.feed("\x1b[m\x1b[H\x1b[2J", 10);
            Drawing anew(bce);
            for (std::size_t i = 0; i < row.frames.size(); ++i) {
                SCOPED_TRACE("frame " + std::to_string(i));
                if (row.pen_lost_between && i > 0) {
                    char bytes[256];
                    kept.screen.feed(bytes, frame_writer_hint_row(kept.terminal, kept.state, 25, "", bytes, sizeof bytes));
                    anew.screen.feed(bytes, frame_writer_hint_row(anew.terminal, anew.state, 25, "", bytes, sizeof bytes));
                }
                const std::string bytes = kept.draw(row.frames[i]);
                EXPECT_EQ(bytes, anew.draw(row.frames[i]));
                EXPECT_EQ(kept.screen.differs_from(row.frames[i]), "");
            }
        }
    }
}

// Each terminal keeps its own: the same pen changes on a terminal that takes its colours as
// sub-parameters (38:5:n) go out in its own form.
TEST(FrameWriter, PenChangesAreKeptForEachTerminalApart) {
    CellScreen frame = filled(0x07);
    for (int r = 1; r <= screen_rows; ++r) put(frame, 1, r, "some words in colour", static_cast<std::uint8_t>(r * 9));
    Drawing semicolons;
    semicolons.draw(frame);
    FrameColorParams fg, bg;
    for (std::size_t c = 0; c < fg.size(); ++c) {
        fg[c].assign("38:5:" + std::to_string(16 + c));
        bg[c].assign("48:5:" + std::to_string(16 + c));
    }
    Drawing colons;
    colons.terminal = frame_terminal_make(TerminalColorKind::palette, fg, bg, frame_glyphs_utf8());
    const std::string bytes = colons.draw(frame);
    EXPECT_EQ(colons.screen.differs_from(frame), "");
    EXPECT_EQ(bytes.find("38;5;"), std::string::npos);
    EXPECT_EQ(bytes.find("48;5;"), std::string::npos);
    EXPECT_NE(bytes.find("38:5:"), std::string::npos);
}
