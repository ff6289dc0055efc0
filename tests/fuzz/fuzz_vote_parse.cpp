// SPDX-License-Identifier: MIT
// The vote file's parser (the editors' export) beside its composer (the reader's vote file): any
// bytes are either no vote or three answers without a line end; and three answers taken from the
// input, composed as the reader writes them, are read back as exactly those answers cut to their
// fields' lengths.
//
// Input: any bytes, read as a vote file; split at its first two NULs, the three answers (each with
// its CRs dropped: Enter ends a field, so no answer holds one).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/vote_bytes.h"
#include "fuzz_check.h"
#include "vote_export.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (const auto answers = vote_export_parse(input)) {
        for (const std::string* answer : {&answers->handle, &answers->would_pay, &answers->how_much})
            FUZZ_CHECK(answer->find('\r') == std::string::npos, "an answer holds a CR");
    }

    std::string fields[3];
    std::size_t field = 0;
    for (char c : input) {
        if (c == '\0' && field < 2) ++field;
        else if (c != '\r' && c != '\0') fields[field] += c;
    }
    VoteFileBytes bytes;
    const std::size_t composed = vote_file_compose(bytes, fields[0], fields[1], fields[2]);
    FUZZ_CHECK(composed <= bytes.size(), "the vote file overruns its buffer");
    const auto read = vote_export_parse(std::string_view(bytes.data(), composed));
    FUZZ_CHECK(read.has_value(), "a composed vote file is no vote to the parser");
    FUZZ_CHECK(read->handle == fields[0].substr(0, 17), "the handle came back as '%s'", read->handle.c_str());
    FUZZ_CHECK(read->would_pay == fields[1].substr(0, 28), "the second answer came back as '%s'",
               read->would_pay.c_str());
    FUZZ_CHECK(read->how_much == fields[2].substr(0, 34), "the third answer came back as '%s'",
               read->how_much.c_str());
    return 0;
}
