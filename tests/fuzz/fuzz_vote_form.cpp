// SPDX-License-Identifier: MIT
// vote_form on any stream of keys: the three answers are what the keys leave in each field, cut
// to their capacities; the vote file appears only once the pause key is read, whole, its size
// the fixed text's plus the answers', with each answer on its line as typed; a break or keys that
// run out mid-form leave no vote file at all; and an extended key at the pause leaves its second
// code for the next read.
//
// Input: the keys, one byte each, except that 255 starts a pair: 255 255 is the character 255,
// 255 254 a break, and 255 with any other byte the extended key with that scan code.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/settings.h"
#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "screen/console.h"
#include "device/scripted/terminal_scripted.h"
#include "shell/reader.h"
#include "voting/vote_file.h"
#include "voting/vote_form.h"

namespace {

constexpr int code_break = -1;

struct Model {
    std::vector<int> codes;  // as read_key gives them, a break as code_break
    std::size_t next = 0;
    std::string answers[3];
    bool finished = false;  // the pause key was read
    bool broken = false;
    int pending_scan = -1;  // the second code of an extended key whose first the pause took

    // The next code, or false once the codes run out or a break comes.
    bool take(int& code) {
        if (next == codes.size()) return false;
        code = codes[next++];
        if (code == code_break) {
            broken = true;
            return false;
        }
        return true;
    }
};

void run_model(Model& m) {
    const std::size_t widths[3] = {18, 29, 35}, capacities[3] = {17, 28, 34};
    for (int f = 0; f < 3; ++f) {
        std::string text;
        int code;
        for (;;) {
            if (!m.take(code)) return;
            if (code == key::enter) break;
            if (code == key::backspace) {
                if (!text.empty()) text.pop_back();
            } else if (text.size() < widths[f]) {
                text.push_back(static_cast<char>(code));
            }
        }
        m.answers[f] = text.substr(0, capacities[f]);
    }
    int pause;
    if (!m.take(pause)) return;
    m.finished = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2048) return -1;
    const ScratchDirectory scratch;
    std::remove(std::string(vote_file_name).c_str());

    std::vector<int> keys;
    Model model;
    std::vector<bool> second_code;  // per code: the scan code of an extended key
    for (std::size_t i = 0; i < size; ++i) {
        int key;
        if (data[i] != 255 || i + 1 == size)
            key = data[i];
        else if (data[++i] == 255)
            key = 255;
        else if (data[i] == 254)
            key = terminal_break;
        else
            key = terminal_extended_key | data[i];
        keys.push_back(key);
        if (key == terminal_break) {
            model.codes.push_back(code_break);
            second_code.push_back(false);
        } else if (key >= terminal_extended_key) {
            model.codes.push_back(0);
            second_code.push_back(false);
            model.codes.push_back(key & 0xFF);
            second_code.push_back(true);
        } else {
            model.codes.push_back(key);
            second_code.push_back(false);
        }
    }
    run_model(model);
    if (model.finished && model.next < model.codes.size() && second_code[model.next]) {
        model.pending_scan = model.codes[model.next];
        ++model.next;
    }

    scripted_reset();
    reader_reset();
    scripted_keys(keys);
    bool returned = false, ended = false;
    int status = -1;
    try {
        vote_form();
        returned = true;
    } catch (const ProgramEnded& end) {
        ended = true;
        status = end.status;
    } catch (const ScriptExhausted&) {
    }

    struct stat file {};
    const bool exists = ::stat(std::string(vote_file_name).c_str(), &file) == 0;
    FUZZ_CHECK(returned == model.finished, "the form %s, the keys say it %s", returned ? "returned" : "did not return",
               model.finished ? "does" : "does not");
    FUZZ_CHECK(!ended || (model.broken && status == 255), "the program ended with status %d", status);
    FUZZ_CHECK(exists == model.finished, "a vote file %s", exists ? "without the pause key" : "missing after the pause key");
    if (!returned) return 0;

    FUZZ_CHECK(answer_handle == model.answers[0] && answer_would_pay == model.answers[1] &&
                   answer_how_much == model.answers[2],
               "answers of %zu, %zu and %zu characters, the keys leave %zu, %zu and %zu", answer_handle.size(),
               answer_would_pay.size(), answer_how_much.size(), model.answers[0].size(), model.answers[1].size(),
               model.answers[2].size());
    FUZZ_CHECK(console.pending_scan_code == model.pending_scan, "code %d waits after the form, not %d",
               console.pending_scan_code, model.pending_scan);

    std::string bytes(static_cast<std::size_t>(file.st_size), '\0');
    std::FILE* in = std::fopen(std::string(vote_file_name).c_str(), "rb");
    FUZZ_CHECK(in != nullptr, "the vote file cannot be read");
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    std::fclose(in);
    const std::size_t expected_size = 719 + contact_address.size() + model.answers[0].size() +
                                      model.answers[1].size() + model.answers[2].size();
    FUZZ_CHECK(got == bytes.size() && bytes.size() == expected_size, "a vote file of %zu bytes, not %zu", bytes.size(),
               expected_size);
    const std::string answer_lines = "=[handle: " + model.answers[0] + "\r\n=[Would you pay for an ansi?: " +
                                     model.answers[1] + "\r\n=[If so how much?: " + model.answers[2] +
                                     "\r\nFor info on getting involved with quillmere send mail to " +
                                     std::string(contact_address) + " or\r\n";
    FUZZ_CHECK(bytes.find(answer_lines) != std::string::npos, "the answers do not stand on their lines as typed");
    FUZZ_CHECK(bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0, "the last line has no end");
    return 0;
}
