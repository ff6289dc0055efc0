// SPDX-License-Identifier: MIT
// The browser device: shows the console on the page's canvas through the rasterizer and as text, and
// takes the page's keyboard events as PC keys, and its clicks, taps and wheel as the keys they stand
// for. A key wait with no key come yet hands control back to the page until one comes (Asyncify), so
// the page never blocks. It keeps only what showing needs: the last frame, the keys not yet read, the
// break, where a pointer acts, and the image and text the page is given.
#include <malloc.h>

#include <array>
#include <cstdint>

#include "base/cp437.h"
#include "base/key_ring.h"
#include "base/pc_keys.h"
#include "raster/raster.h"
#include "terminal/terminal.h"
#include "device/web/web_keys.h"

namespace {

// The VGA's text mode refreshes at 70 frames a second; the cursor changes every 8 frames and
// blinking characters every 16.
constexpr double vga_frame_ms = 1000.0 / 70.0;
constexpr double cursor_phase_ms = 8 * vga_frame_ms;
constexpr double blink_phase_ms = 16 * vga_frame_ms;

constexpr std::size_t key_text_size = 64;

// Each row of the screen's text as its glyphs in UTF-8 (at most 3 bytes each), ended by a zero byte.
constexpr std::size_t text_row_size = 3 * screen_columns + 1;

// A frame as the program shows it: the cells and the cursor.
struct Frame {
    CellScreen cells{};
    int cursor_column = 1, cursor_row = 1;
    bool cursor_visible = false;
};

struct Device {
    Frame frame;                     // the last frame the program showed
    bool have_frame = false;
    // The frame the user saw at the last key wait: an end with no lines of its own leaves it on
    // the canvas (the closing screen), not the blank frame the program clears to as it ends.
    Frame waited;
    bool have_waited = false;
    bool frame_changed = false;      // shown since the canvas was last drawn
    bool frame_blinks = false;       // some cell of the frame has the blink bit
    bool drawn_blink_shown = false;  // the phases the canvas was last drawn in
    bool drawn_cursor_shown = false;

    KeyRing<256> keys;               // keys not yet read
    bool break_requested = false;

    // The key hint for the next frame, in UTF-8, and whether the page has yet to be given it.
    std::array<char, 3 * screen_columns> hint{};
    std::size_t hint_length = 0;
    bool hint_changed = false;
    PointerTargets next_targets;     // given with the hint, for the next frame
    PointerTargets targets;          // where a pointer acts on the frame shown

    std::array<char, text_row_size * screen_rows> text{};  // the frame's text, row by row
    // What the page reads with the text: the targets as column, first row, width, count, selected,
    // scrolls, then whether a field waits for its text and the cursor's row.
    std::array<int, 8> text_targets{};

    // The page writes each event's key and code here, as UTF-8 ended by a zero byte.
    std::array<char, 2 * key_text_size> key_text{};

    RasterCanvasImage canvas{};      // the canvas's pixels
};

Device device;

// The page's side of the device (web_page.js): it draws the canvas, offers the vote file and
// shows that the program has ended. The hint is UTF-8 in the program's memory.
#define WEB_PAGE_IMPORT(name) extern "C" __attribute__((import_module("page"), import_name(#name)))
WEB_PAGE_IMPORT(start) void web_page_start();
WEB_PAGE_IMPORT(frame) void web_page_frame(int cursor_visible);
WEB_PAGE_IMPORT(bell) void web_page_bell();
WEB_PAGE_IMPORT(hint) void web_page_hint(const char* text, int length);
// Returns once the page has given a key (or the break): the page unwinds the program's stack and
// rewinds it when the key has come.
WEB_PAGE_IMPORT(key_wait) void web_page_key_wait();
// Never returns: the program stops where it is, with its closing frame on the canvas.
WEB_PAGE_IMPORT(end) void web_page_end(int status);
// Wakes a key wait that waits for the page.
WEB_PAGE_IMPORT(wake) void web_page_wake();

// The vote form shows the cursor exactly while its fields and its pause wait for keys.
bool typing() { return device.have_frame && device.frame.cursor_visible; }

std::string_view text_at(std::size_t offset) {
    const char* start = device.key_text.data() + offset;
    std::size_t length = 0;
    while (length < key_text_size - 1 && start[length] != '\0') ++length;
    return {start, length};
}

// Wakes a key wait that waits for the page, once a key is queued.
void wake_program() {
    if (!device.keys.empty()) web_page_wake();
}

void write_text_rows() {
    for (int row = 0; row < screen_rows; ++row) {
        char* out = device.text.data() + static_cast<std::size_t>(row) * text_row_size;
        for (int column = 0; column < screen_columns; ++column)
            out += cp437_glyph_utf8(device.frame.cells[static_cast<std::size_t>(row * screen_columns + column)].ch, out);
        *out = '\0';
    }
    const PointerTargets& at = device.targets;
    device.text_targets = {at.column, at.first_row, at.width, at.count, at.selected, at.scrolls ? 1 : 0,
                           device.frame.cursor_visible ? 1 : 0, device.frame.cursor_row};
}

}  // namespace

// What the page calls, under the names it calls them by.
#define WEB_EXPORT(name) __attribute__((export_name(#name)))

extern "C" {

// Where the page writes an event's key (at 0) and code (at 64) before it calls web_key.
WEB_EXPORT(web_key_text) char* web_key_text() { return device.key_text.data(); }

// Takes the event the page wrote into web_key_text: 1 when it is one of the PC's keys (the page
// then keeps it from the browser), 0 when it is not.
WEB_EXPORT(web_key) int web_key(int modifiers) {
    const int key = web_key_code(text_at(0), text_at(key_text_size), modifiers, typing());
    if (key == web_no_key) return 0;
    // The break too waits its turn, so that keys pressed before the program was ready keep
    // their order.
    device.keys.push(key);
    return 1;
}

// The canvas's pixels, 720x400 RGBA, where web_render leaves them.
WEB_EXPORT(web_canvas) std::uint8_t* web_canvas() { return device.canvas.data(); }

// A click or tap on the cell at (column, row): on a menu's entry, the keys that move the highlight
// there and open it. 1 when it stood for keys.
WEB_EXPORT(web_point) int web_point(int column, int row) {
    const PointerTargets& at = device.targets;
    if (at.count == 0 || column < at.column || column >= at.column + at.width || row < at.first_row ||
        row >= at.first_row + at.count)
        return 0;
    const int entry = row - at.first_row + 1;
    for (int i = at.selected; i < entry; ++i) device.keys.push(terminal_extended_key | scan::down);
    for (int i = at.selected; i > entry; --i) device.keys.push(terminal_extended_key | scan::up);
    device.keys.push(key::enter);
    // The highlight stands where the keys leave it, for a second tap before the next frame.
    device.targets.selected = entry;
    wake_program();
    return 1;
}

// The wheel or a swipe by `lines` (down when positive) as that many Down or Up keys, on a screen
// that scrolls. 1 when the screen scrolls (the page then keeps the wheel from scrolling itself).
WEB_EXPORT(web_scroll) int web_scroll(int lines) {
    if (!device.targets.scrolls) return 0;
    for (int i = 0; i < (lines < 0 ? -lines : lines) && i < 16; ++i)
        device.keys.push(terminal_extended_key | (lines > 0 ? scan::down : scan::up));
    wake_program();
    return 1;
}

// The frame's text, as web_render last left it: 25 rows of web_text_row_size bytes.
WEB_EXPORT(web_text) char* web_text() { return device.text.data(); }
WEB_EXPORT(web_text_row_size) int web_text_row_size() { return static_cast<int>(text_row_size); }
WEB_EXPORT(web_text_targets) int* web_text_targets() { return device.text_targets.data(); }

// Draws the frame as it looks at `time_ms` (blink and cursor phases) into web_canvas. Bit 0 when the
// pixels changed since the last call, bit 1 when the text did too (a new frame); 0 when the page
// already shows both.
WEB_EXPORT(web_render) int web_render(double time_ms) {
    if (!device.have_frame) return 0;
    const bool blink_shown = static_cast<long long>(time_ms / blink_phase_ms) % 2 == 0;
    const bool cursor_shown = device.frame.cursor_visible && static_cast<long long>(time_ms / cursor_phase_ms) % 2 == 0;
    if (!device.frame_changed && cursor_shown == device.drawn_cursor_shown &&
        (!device.frame_blinks || blink_shown == device.drawn_blink_shown))
        return 0;
    const int changed = device.frame_changed ? 3 : 1;
    if (device.frame_changed) write_text_rows();
    device.frame_changed = false;
    device.drawn_blink_shown = blink_shown;
    device.drawn_cursor_shown = cursor_shown;
    raster_draw_rgba(device.frame.cells, blink_shown, device.frame.cursor_column, device.frame.cursor_row,
                     cursor_shown, device.canvas);
    return changed;
}

// Where the page keeps the program's stack while a key wait has unwound it (Asyncify's data: the
// first two words are where it is filled to and where it ends).
alignas(16) std::array<std::uint8_t, 16384> saved_stack;
WEB_EXPORT(web_saved_stack) std::uint8_t* web_saved_stack() { return saved_stack.data(); }
WEB_EXPORT(web_saved_stack_size) int web_saved_stack_size() { return static_cast<int>(saved_stack.size()); }

// Bytes in use on the program's heap: the benchmark's check that nothing is allocated once the
// first frame is drawn.
WEB_EXPORT(web_heap_in_use) int web_heap_in_use() { return static_cast<int>(mallinfo().uordblks); }

}  // extern "C"

void terminal_start() { web_page_start(); }

namespace {

void show(const Frame& frame) {
    device.frame = frame;
    device.have_frame = true;
    device.frame_changed = true;
    device.frame_blinks = false;
    for (const Cell& cell : frame.cells)
        if (cell.attr & 0x80) device.frame_blinks = true;
    if (device.hint_changed) {
        device.hint_changed = false;
        device.targets = device.next_targets;
        web_page_hint(device.hint.data(), static_cast<int>(device.hint_length));
    }
    web_page_frame(frame.cursor_visible ? 1 : 0);
}

}  // namespace

void terminal_show(const CellScreen& cells, int cursor_column, int cursor_row, bool cursor_visible) {
    show(Frame{cells, cursor_column, cursor_row, cursor_visible});
}

// The hint goes under the canvas as the glyphs its bytes show as; the page sets it as text.
void terminal_key_hint(std::string_view hint, const PointerTargets& targets) {
    device.next_targets = targets;
    std::size_t length = 0;
    for (const char c : hint.substr(0, screen_columns)) {
        char glyph[4];
        const int n = cp437_glyph_utf8(static_cast<std::uint8_t>(c), glyph);
        for (int i = 0; i < n; ++i) device.hint[length++] = glyph[i];
    }
    device.hint_length = length;
    device.hint_changed = true;
}

int terminal_read_key() {
    device.waited = device.frame;
    device.have_waited = device.have_frame;
    while (true) {
        if (device.break_requested) return terminal_break;
        if (!device.keys.empty()) {
            const int key = device.keys.pop();
            if (key == terminal_break) device.break_requested = true;
            return key;
        }
        web_page_key_wait();
    }
}

void terminal_bell() { web_page_bell(); }

bool terminal_break_requested() { return device.break_requested; }

void terminal_end(int status, std::string_view final_lines) {
    // Final lines are on the canvas already: the console wrote them into the last frame.
    if (final_lines.empty() && device.have_waited) show(device.waited);
    web_page_end(status);
    __builtin_unreachable();
}
