// SPDX-License-Identifier: MIT
// The vote spool's delivery: a directory any number of deliverers (readers, the web endpoint) file
// votes into at once, on one machine or over a network file system. Each vote is one file holding
// the vote file's bytes, written whole under tmp/ with a name no other deliverer can take, flushed,
// then renamed into new/. The editors' export reads new/ and moves what it has shown into cur/.
// This is the delivery alone: it reports a failure to its caller and ends nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/vote_bytes.h"


// The steps of a delivery, as the run-time error report places them (at segment 0003).
constexpr std::uint16_t vote_spool_segment = 0x0003;
constexpr std::uint16_t vote_spool_step_open = 0x0010;    // the spool and its three subdirectories
constexpr std::uint16_t vote_spool_step_create = 0x0020;  // the file in tmp/, and the room for it
// Then the replacement's own steps (base/durable_file.h): write, flush, close, and the rename from
// tmp/ into new/.

// Storage that runs out (no space, no inode, no quota, a file too large) is the disk-write
// failure 101, whichever step finds it.
constexpr unsigned vote_spool_disk_full = 101;

// The share of the spool's file system, in percent of its space and of its inodes, that a
// delivery always leaves free: a spool can fill up with votes, never the disk it shares with
// others. 2% leaves a few megabytes on the smallest disks and takes little from large ones.
constexpr unsigned vote_spool_default_reserve = 2;
constexpr unsigned vote_spool_largest_reserve = 90;

// A reserve as written: a whole number from 0 to 90 in decimal digits, or nothing.
constexpr std::optional<unsigned> vote_spool_reserve_from_text(std::string_view text) {
    if (text.empty() || text.size() > 2) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > vote_spool_largest_reserve) return std::nullopt;
    return value;
}

// The name of a vote in new/: time, process, 64 random bits and the host.
struct VoteSpoolName {
    std::array<char, 160> text{};
    bool empty() const { return text[0] == '\0'; }
};

// A delivery's outcome: code 0 when the vote is whole in new/; otherwise the report's code (101 for
// a full disk or a reserve that would be broken, else the system's error number) and the step.
struct VoteSpoolOutcome {
    unsigned code = 0;
    std::uint16_t step = 0;
    explicit operator bool() const { return code == 0; }
};

// Delivers one vote into the spool `directory` (a NUL-ended path). tmp/, new/ and cur/ are made
// when missing with the spool's own permissions, so that they keep its group and its setgid bit
// whoever makes them (and, from the spool's default access control list, the entries that let
// the other deliverers' users in); the vote's file takes those permissions less the execute bits
// and the spool's group, with no access control list of its own. A delivery that would leave
// less than `reserve_percent` of the file system's space or inodes free is refused with 101
// before anything is written. `name` is the vote's name in new/: when it is empty a fresh one is
// chosen and kept there; when it holds one, this vote replaces that earlier one (a later vote of
// the same voter). Any failure removes the file in tmp/ and leaves new/ as it was.
VoteSpoolOutcome vote_spool_deliver_into(const char* directory, std::string_view vote, unsigned reserve_percent,
                                         VoteSpoolName& name);
