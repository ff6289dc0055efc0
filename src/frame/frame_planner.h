// SPDX-License-Identifier: MIT
// The frame writer's planner: which rows of the next frame look like which rows shown (by a hash
// of each row), the block of rows that moved, and the ways of drawing worth trying, each with the
// fewest bytes it can take. It sends nothing and changes no model: that is the painter's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/frame_painter.h"

// A row's cells folded into one number: rows alike byte for byte hash alike.
std::uint64_t frame_row_hash(const FrameCells& cells, int row);

// Rows that look alike carry the same number: target rows at 1-25, shown rows at 26-50.
using FrameRowKinds = std::array<int, 2 * screen_rows + 1>;

// Each row's hash in the same places: target rows at 1-25, shown rows at 26-50.
using FrameRowHashes = std::array<std::uint64_t, 2 * screen_rows + 1>;

// The kinds of the target's rows and the shown rows; `hash` holds the target rows' hashes already,
// and the shown rows' are added (kept ones from `state`, where known).
FrameRowKinds frame_row_kinds(const FrameState& state, const FrameCells& target, FrameRowHashes& hash);

// One way of drawing: what is done before the pass over the cells.
struct FramePlan {
    // The line deletes and inserts of an 80x25 terminal, or the rows of a scroll region over
    // top..bottom moved (region_up, region_down).
    enum Kind { plain, clear, up_delete, up_delete_insert, down_insert, down_delete_insert, region_up, region_down } kind =
        plain;
    int shift = 0, first = 0, last = 0;  // rows first..last of the target come from `shift` rows away
    int top = 0, bottom = 0;             // the scroll region
    FrameLook clear_look{};
    std::size_t at_least = 0;  // fewer bytes than this it cannot take
    // The bound of the plain pass, and of the ways that move the block that brings fewer rows
    // their content, is counted only when it is to be tried (frame_plan_at_least); at_least then
    // places it among the others.
    bool at_least_later = false;
    // On a larger terminal: the pen made plain before the rows move, so that the new rows come in
    // blank in the terminal's own colours past the screen too; or kept, and the new rows' cells
    // past the screen erased again after their row is written.
    bool plain_pen = true;
    // Bytes the terminal adds on its own side for this way (FrameTerminal::region_cost), counted
    // when the ways are compared, not sent.
    std::size_t extra = 0;
};

// The most ways one frame is tried in.
constexpr int frame_max_plans = 16;

struct FramePlans {
    std::array<FramePlan, frame_max_plans> plans{};
    int count = 0;
    // Each target row's cells with ink that do not look right yet, as far as counted (-1 not yet).
    std::array<std::int16_t, screen_rows + 1> ink_changes{};
};

// The ways worth trying to draw `target` (the state's last target, whose cells with ink it has
// counted) over what `state` shows, the likeliest (fewest bytes at least) first: moving the block
// of rows that moved, a clear when most rows change, and always the plain pass over the cells.
FramePlans frame_plans(const FrameTerminal& terminal, const FrameState& state, const FrameCells& target,
                       const FrameRowKinds& kind);

// The bound of a way whose bound waits (at_least_later): the cells with ink to change outside the
// rows it moves (every row for the plain pass) and what the terminal adds, counted only up to
// `enough` (at least that much where it stops).
std::size_t frame_plan_at_least(const FrameTerminal& terminal, const FrameState& state, const FrameCells& target,
                                FramePlans& plans, const FramePlan& plan, std::size_t enough);
