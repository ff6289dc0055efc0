// SPDX-License-Identifier: MIT
// The vote file "qm-is2.vot" as bytes: twelve lines, each ended by CR LF: a five-line banner, the
// product name spaced out, a rule with the question's title, the three answers after their
// prefixes, and two lines of contact text. The composer lays them out; the parser takes the three
// answers back out of a file and accepts exactly what the composer makes, so that the reader's vote
// file and spool, the editors' export and the web endpoint all agree on a vote's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/settings.h"

constexpr std::string_view vote_file_name = "qm-is2.vot";

// The longest answers the form takes; the composer cuts longer ones there.
constexpr std::size_t vote_handle_capacity = 17;
constexpr std::size_t vote_would_pay_capacity = 28;
constexpr std::size_t vote_how_much_capacity = 34;

// The largest vote file there is: the fixed text, the contact address and the longest answers.
constexpr std::size_t vote_file_largest_size =
    719 + contact_address.size() + vote_handle_capacity + vote_would_pay_capacity + vote_how_much_capacity;

// Room for the largest vote file.
constexpr std::size_t vote_file_capacity = 1024;
using VoteFileBytes = std::array<char, vote_file_capacity>;

// Lays out the whole file in `bytes` and returns its size: 719 bytes, the contact address and the
// three answers. Answers longer than 17, 28 and 34 characters are cut there.
std::size_t vote_file_compose(VoteFileBytes& bytes, std::string_view handle, std::string_view would_pay,
                              std::string_view how_much);

// The three answers of one vote file, as bytes.
struct VoteAnswers {
    std::string handle;
    std::string would_pay;
    std::string how_much;
    friend bool operator==(const VoteAnswers&, const VoteAnswers&) = default;
};

// The answers of a vote file, or nothing when `file` is not one: its twelve lines, each ended by
// CR LF, must be the vote file's fixed text around three answer lines with their prefixes. An
// answer never holds a CR (Enter ends a field), so every CR LF ends a line.
std::optional<VoteAnswers> vote_file_parse(std::string_view file);

// The answers of `file` when it is exactly what the composer makes of them (no answer longer than
// the form takes), or nothing: the test a vote from outside must pass before it is filed.
std::optional<VoteAnswers> vote_file_parse_exact(std::string_view file);

// The vote spool's three subdirectories: votes are written in tmp/, delivered into new/, and moved
// to cur/ by the export once shown.
constexpr std::string_view vote_spool_tmp = "tmp";
constexpr std::string_view vote_spool_new = "new";
constexpr std::string_view vote_spool_cur = "cur";
