// SPDX-License-Identifier: MIT
// The vote file's bytes for three answers, written out by hand from the file's rules: the banner,
// the spaced capitals, the question line, the three answer lines and the two closing lines.
#pragma once

#include <string>

#include "base/settings.h"

// The vote file as a reader receives it, for these three answers as they reach the file.
inline std::string expected_file(const std::string& handle, const std::string& would_pay, const std::string& how_much) {
    return R"(|   ___     _   _    ___    _       _       __  __    ____    _____    ____  |)"
           "\r\n"
           R"(|  / _ \   | | | |  |_ _|  | |     | |     |  \/  |  | ___|  |  _  \  | ___| |)"
           "\r\n"
           R"(| | |_| |  | |_| |   | |   | |__   | |__   | |\/| |  | _|    | |_/ /  | _|   |)"
           "\r\n"
           R"(|  \__\_\   \___/   |___|  |____|  |____|  |_|  |_|  |____|  |_| \_\  |____| |)"
           "\r\n"
           R"( \____________________________________________________________________________\)"
           "\r\n"
           "         Q      U      I       L       L       M       E       R       E\r\n"
           "=[voting question issue #2]====================================================\r\n"
           "=[handle: " + handle + "\r\n"
           "=[Would you pay for an ansi?: " + would_pay + "\r\n"
           "=[If so how much?: " + how_much + "\r\n"
           "For info on getting involved with quillmere send mail to " + std::string(contact_address) + " or\r\n"
           "talk to tamBrel,or murk-eld on irc\r\n";
}
