// SPDX-License-Identifier: MIT
// The reader's delivery into the vote spool: the delivery itself is the spool's own code; a failure
// becomes the run-time error report, with the words that give the answers back.
#include "voting/vote_spool.h"

#include <string_view>

#include "base/settings.h"
#include "screen/program_end.h"
#include "voting/vote_failure.h"

namespace {

// This run's vote in new/, once it has one.
VoteSpoolName this_voter;

}  // namespace

void vote_spool_deliver(const char* directory, const char* bytes, std::size_t size) {
    const std::string_view vote(bytes, size);
    const char* reserve = settings_vote_reserve();
    const unsigned percent = reserve ? vote_spool_reserve_from_text(reserve).value_or(vote_spool_default_reserve)
                                     : vote_spool_default_reserve;
    const VoteSpoolOutcome outcome = vote_spool_deliver_into(directory, vote, percent, this_voter);
    if (!outcome)
        program_runtime_error(outcome.code, ErrorPlace{vote_spool_segment, outcome.step}, {},
                              vote_failure_words("delivered into", directory, {}, {}, outcome.code, vote));
}

void vote_spool_forget_voter() { this_voter = VoteSpoolName{}; }
