// The bytes a terminal type sends for its keys, from its terminfo description. Kept apart because
// the terminfo header defines names such as `lines` and `columns` as macros.
#pragma once

#include <string>
#include <vector>

// The strings of `capabilities` (terminfo names such as "kcud1") for terminal type `term`, in
// order; the program stops with a message when the type or one of them is unknown.
std::vector<std::string> terminfo_strings(const std::string& term, const std::vector<std::string>& capabilities);
