// The vote file "qm-is2.vot" as bytes: its twelve lines laid out in a fixed buffer, and the names of
// the vote spool's subdirectories. The reader's vote file and spool, the editors' export and the web
// endpoint all take a vote's bytes from here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

constexpr std::string_view vote_file_name = "qm-is2.vot";

// Room for the fixed text, the contact address and the longest answers.
constexpr std::size_t vote_file_capacity = 1024;
using VoteFileBytes = std::array<char, vote_file_capacity>;

// Lays out the whole file in `bytes` and returns its size: 719 bytes, the contact address and the
// three answers. Answers longer than 17, 28 and 34 characters are cut there.
std::size_t vote_file_compose(VoteFileBytes& bytes, std::string_view handle, std::string_view would_pay,
                              std::string_view how_much);

// The vote spool's three subdirectories: votes are written in tmp/, delivered into new/, and moved
// to cur/ by the export once shown.
constexpr std::string_view vote_spool_tmp = "tmp";
constexpr std::string_view vote_spool_new = "new";
constexpr std::string_view vote_spool_cur = "cur";
