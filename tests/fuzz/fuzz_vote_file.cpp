// SPDX-License-Identifier: MIT
// The vote file's parser on any bytes: what it takes is twelve CR LF lines around three answers;
// what the exact parse takes (the web endpoint's test of a vote from outside) is precisely what the
// composer makes of the answers it finds; and the composer's file of any answers the parser finds
// parses back to those answers, cut to the form's capacities.
//
// Input: the file's bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/vote_bytes.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const std::optional<VoteAnswers> parsed = vote_file_parse(file);
    const std::optional<VoteAnswers> exact = vote_file_parse_exact(file);
    FUZZ_CHECK(!exact || parsed, "the exact parse took a file the parser refused");
    if (!parsed) return 0;
    FUZZ_CHECK(file.size() <= vote_file_capacity, "a parsed file of %zu bytes", file.size());
    VoteFileBytes bytes;
    const std::size_t composed = vote_file_compose(bytes, parsed->handle, parsed->would_pay, parsed->how_much);
    const std::string_view again(bytes.data(), composed);
    FUZZ_CHECK(composed <= vote_file_largest_size, "a composed file of %zu bytes", composed);
    FUZZ_CHECK(exact.has_value() == (again == file), "the exact parse does not match the composer");
    if (exact) {
        FUZZ_CHECK(exact->handle.size() <= vote_handle_capacity && exact->would_pay.size() <= vote_would_pay_capacity &&
                       exact->how_much.size() <= vote_how_much_capacity,
                   "an exact answer longer than the form takes");
    }
    const std::optional<VoteAnswers> back = vote_file_parse_exact(again);
    FUZZ_CHECK(back.has_value(), "the composer's own file is not exact");
    FUZZ_CHECK(back->handle == parsed->handle.substr(0, vote_handle_capacity) &&
                   back->would_pay == parsed->would_pay.substr(0, vote_would_pay_capacity) &&
                   back->how_much == parsed->how_much.substr(0, vote_how_much_capacity),
               "the composed answers do not come back cut to the form's capacities");
    return 0;
}
