// The reader's one built-in setting. The vote screen's picture and the vote file both take it from
// here, so the address the reader sees is the address the file names.
#pragma once

#include <string_view>

constexpr std::string_view contact_address = "editors@quillmere.example";
