// SPDX-License-Identifier: MIT
// The words after a failed vote. The answers are taken from the vote's own bytes (its eighth to
// tenth lines, without the rule's "=[" before each label), so they stand exactly as they would have
// stood in the file.
#include "voting/vote_failure.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/error_code.h"
#include "screen/program_end.h"

unsigned vote_storage_code(int error) {
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) return error_disk_write;
    return os_error_code(error);
}

std::string_view vote_failure_words(std::string_view failed, const char* place, std::string_view name,
                                    std::string_view detail, unsigned code, std::string_view vote) {
    // Static because the returned view points into it; `whole` may be local, as its text is copied
    // in here.
    static std::array<char, PATH_MAX + 512> words{};
    std::array<char, PATH_MAX> whole{};
    // A failed realpath leaves nothing dependable in `whole`, so the path is then written as it
    // was given.
    if (!realpath(place, whole.data())) std::snprintf(whole.data(), whole.size(), "%s", place);
    // error_disk_write is the report's own number, not an errno value, so strerror would put the
    // wrong words to it.
    const char* why = code == error_disk_write ? "the disk is full" : std::strerror(static_cast<int>(code));
    const int n = std::snprintf(words.data(), words.size(),
                                "The vote could not be %.*s %s%s%.*s: %.*s%s.\r\nThe answers you typed:\r\n",
                                static_cast<int>(failed.size()), failed.data(), whole.data(), name.empty() ? "" : "/",
                                static_cast<int>(name.size()), name.data(), static_cast<int>(detail.size()),
                                detail.data(), why);
    // snprintf returns the length the whole text needed, even when cut, so it is capped before it
    // serves as an index.
    std::size_t length = n > 0 ? std::min(static_cast<std::size_t>(n), words.size()) : 0;
    auto put = [&](std::string_view part) {
        for (char c : part)
            if (length < words.size()) words[length++] = c;
    };
    constexpr std::string_view line_end = "\r\n";
    for (int line = 1; line <= 10 && !vote.empty(); ++line) {
        // Without a further line end, find gives npos and the rest counts as the line.
        const std::size_t end = std::min(vote.find(line_end), vote.size());
        if (line >= 8) {
            // With `end` 9, bytes 2 to 8 are kept; a line under two bytes gives an empty one.
            put(vote.substr(std::min<std::size_t>(end, 2), end - std::min<std::size_t>(end, 2)));
            put(line_end);
        }
        // An unended last line has no line end to skip, hence the cap.
        vote.remove_prefix(std::min(vote.size(), end + line_end.size()));
    }
    return std::string_view(words.data(), length);
}
