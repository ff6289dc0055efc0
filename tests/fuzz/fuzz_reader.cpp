// SPDX-License-Identifier: MIT
// The whole reader on any stream of keys, from the main menu through the section menus, the
// viewer over an article file of every size, and the vote form: nothing crashes or reads out of
// bounds, the cursor stays on the screen, the program ends only with status 0 (the closing
// screen) or 255 (a break), and a vote file, once there, is whole and alone.
//
// Input: the keys, one byte each, except that 255 starts a pair: 255 255 is the character 255,
// 255 254 a break, and 255 with any other byte the extended key with that scan code.
#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "screen/console.h"
#include "device/scripted/terminal_scripted.h"
#include "shell/reader.h"
#include "voting/vote_file.h"

namespace {

// Every article id of the menus, with counts from none to past the 150 slots, and lines that
// carry colour codes, controls and more than a row of text.
void write_article_file() {
    static const struct {
        char id;
        const char* count;
    } articles[] = {{'1', "40"}, {'2', "1"},  {'3', "150"}, {'4', "16"}, {'5', "17"}, {'6', "0"},
                    {'7', "255"}, {'8', "15"}, {'9', "$63"}, {'A', "x"}, {'B', "8"}};
    std::string text = "issue text before the first article\r\n";
    for (const auto& a : articles) {
        text += std::string("\xE0\xE0\xE0") + a.id + "\xE0" + "Author " + a.id + "\xE0" + "|10Title|B3 " + a.id +
                "\xE0" + a.count + "\xE0\r\n";
        for (int k = 1; k <= 160; ++k) {
            char line[160];
            std::snprintf(line, sizeof line, "|1%dLine %03d of %c|B%d%s%s", k % 10, k, a.id, k % 8,
                          k % 7 == 0 ? "\b\b\a|19x" : "",
                          k % 11 == 0 ? " and a tail that runs on past the end of the row, well past it, to the end" : "");
            text += std::string(line) + "\r\n";
        }
    }
    std::FILE* out = std::fopen("qm1.dat", "wb");
    FUZZ_CHECK(out != nullptr, "cannot write qm1.dat");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

std::vector<std::string> directory_entries() {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(".")) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return -1;
    const ScratchDirectory scratch;
    static const bool written = (write_article_file(), true);
    (void)written;
    std::remove(std::string(vote_file_name).c_str());

    std::vector<int> keys;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 255 || i + 1 == size)
            keys.push_back(data[i]);
        else if (data[++i] == 255)
            keys.push_back(255);
        else if (data[i] == 254)
            keys.push_back(terminal_break);
        else
            keys.push_back(terminal_extended_key | data[i]);
    }

    scripted_reset();
    reader_reset();
    scripted_keys(keys);
    try {
        reader_start();
    } catch (const ProgramEnded& end) {
        FUZZ_CHECK(end.status == 0 || end.status == 255, "the program ended with status %d:\n%s", end.status,
                   end.final_lines.c_str());
    } catch (const ScriptExhausted&) {
    }

    FUZZ_CHECK(console.cursor_x >= 1 && console.cursor_x <= screen_columns && console.cursor_y >= 1 &&
                   console.cursor_y <= screen_rows,
               "cursor off the screen at (%d, %d)", console.cursor_x, console.cursor_y);
    for (const std::string& name : directory_entries())
        FUZZ_CHECK(name == "qm1.dat" || name == vote_file_name, "%s left in the directory", name.c_str());
    struct stat vote {};
    if (::stat(std::string(vote_file_name).c_str(), &vote) == 0) {
        std::FILE* in = std::fopen(std::string(vote_file_name).c_str(), "rb");
        FUZZ_CHECK(in != nullptr, "the vote file cannot be read");
        std::string bytes(static_cast<std::size_t>(vote.st_size), '\0');
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
        std::fclose(in);
        // The fixed text alone, around three empty answers, is this long; every line ends in CR LF.
        VoteFileBytes empty;
        const std::size_t fixed = vote_file_compose(empty, "", "", "");
        FUZZ_CHECK(got == bytes.size() && bytes.size() >= fixed && bytes.size() <= vote_file_capacity,
                   "a vote file of %zu bytes", bytes.size());
        FUZZ_CHECK(bytes.compare(bytes.size() - 2, 2, "\r\n") == 0, "the vote file's last line has no end");
    }
    return 0;
}
