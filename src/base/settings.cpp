// SPDX-License-Identifier: MIT
// The settings record itself, and the defaults the parts see for the paths left empty.
#include "base/settings.h"

namespace {

Settings record;

}  // namespace

const Settings& settings() { return record; }

void settings_install(const Settings& chosen) { record = chosen; }

const char* settings_issue_path() { return record.issue.empty() ? "qm1.dat" : record.issue.c_str(); }

const char* settings_votes_directory() { return record.votes.empty() ? "." : record.votes.c_str(); }

const char* settings_vote_spool() { return record.vote_spool.empty() ? nullptr : record.vote_spool.c_str(); }

const char* settings_vote_reserve() { return record.vote_reserve.empty() ? nullptr : record.vote_reserve.c_str(); }
