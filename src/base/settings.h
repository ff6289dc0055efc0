// SPDX-License-Identifier: MIT
// The reader's settings: the built-in contact address, and the one record of what the options and
// the environment chose at start-up. main() fills the record once, before the terminal starts; the
// parts that open files ask it for their paths and read neither argv nor the environment.
#pragma once

#include <climits>
#include <cstddef>
#include <string_view>

// The vote screen's picture and the vote file both take the address from here, so the address the
// reader sees is the address the file names.
constexpr std::string_view contact_address = "editors@quillmere.example";

// A path in a fixed buffer, ended by a NUL so that it goes straight to the system's calls.
class SettingPath {
public:
    static constexpr std::size_t capacity = PATH_MAX - 1;

    constexpr SettingPath() = default;
    constexpr SettingPath(const SettingPath&) = default;
    // Copies the path and its NUL alone, and nothing where both are empty: the pages of a record
    // beyond its paths are never touched, nor those of the paths left empty.
    constexpr SettingPath& operator=(const SettingPath& other) {
        if (length_ == 0 && other.length_ == 0) return *this;
        for (std::size_t i = 0; i <= other.length_; ++i) chars_[i] = other.chars_[i];
        length_ = other.length_;
        return *this;
    }
    // False, and the path left as it was, when `text` is longer than a path may be or holds a NUL.
    constexpr bool assign(std::string_view text) {
        if (text.size() > capacity || text.find('\0') != std::string_view::npos) return false;
        for (std::size_t i = 0; i < text.size(); ++i) chars_[i] = text[i];
        chars_[text.size()] = '\0';
        length_ = text.size();
        return true;
    }
    constexpr bool empty() const { return length_ == 0; }
    constexpr const char* c_str() const { return chars_; }
    constexpr std::string_view view() const { return {chars_, length_}; }

private:
    char chars_[PATH_MAX]{};
    std::size_t length_ = 0;
};

struct Settings {
    SettingPath issue;  // the article file; empty: "qm1.dat" in the current directory
    SettingPath votes;  // the directory the vote file is written into; empty: the current one
    SettingPath vote_spool;  // the spool votes are delivered into in place of the vote file; empty: none
    SettingPath vote_reserve;  // the share of the spool's disk kept free, in percent; empty: the default
    SettingPath preview;  // an article source to show alone in the viewer; empty: the issue's menus
};

// The record as main() left it; before that (in the tests, for one), every path is empty.
const Settings& settings();
// Called once by main(), and by tests that run the reader on other files.
void settings_install(const Settings& chosen);

// What the parts open. Each is a NUL-ended path.
const char* settings_issue_path();     // the article file
const char* settings_votes_directory();  // the vote file's directory
const char* settings_vote_spool();       // the vote spool, or null when votes go to the vote file
const char* settings_vote_reserve();     // the spool's reserve as given, or null for the default
