// SPDX-License-Identifier: MIT
// The command line, through the reader's options and through the module every tool reads with:
// whatever the arguments, the reading ends; a refusal's cause shows every byte it quotes as
// printable ASCII and is followed by the usage; help and version are their fixed texts; a run
// leaves every path chosen non-empty and as given; and each value the module hands back is the
// whole or the tail of one argument, never a byte beside it.
//
// Input: the arguments after the program's name, separated by NULs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_line.h"
#include "fuzz_check.h"
#include "shell/options.h"

namespace {

const char* no_environment(const char*) { return nullptr; }

enum { out_id, list_id, name_id };
constexpr CommandLineOption tool_options[] = {
    {"output", 'o', "FILE", "where it goes", out_id},
    {"list", 'l', "", "list them", list_id},
    {"name", 0, "NAME", "a name", name_id},
};
constexpr std::string_view tool_usages[] = {"[-o FILE] SOURCE..."};
constexpr CommandLineProgram tool{"tool", tool_options, tool_usages, "", true};

bool printable_first_line(std::string_view text) {
    for (char c : text.substr(0, text.find('\n')))
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) arguments.emplace_back();
        else arguments.back() += static_cast<char>(data[i]);
    }
    std::vector<const char*> argv = {"quillmere"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    const int argc = static_cast<int>(argv.size());

    Settings chosen;
    CommandLineText text;
    const OptionsOutcome outcome = options_read(argc, argv.data(), no_environment, chosen, text);
    const std::string_view said = text.view();
    switch (outcome) {
    case OptionsOutcome::run:
        FUZZ_CHECK(said.empty(), "a run with text: %.*s", static_cast<int>(said.size()), said.data());
        for (const SettingPath* path : {&chosen.issue, &chosen.votes, &chosen.vote_spool, &chosen.preview})
            FUZZ_CHECK(path->view().size() == std::strlen(path->c_str()), "a path not ended by its NUL");
        break;
    case OptionsOutcome::usage_error:
        FUZZ_CHECK(said.starts_with("quillmere: "), "a refusal without the name: %.*s", static_cast<int>(said.size()),
                   said.data());
        FUZZ_CHECK(printable_first_line(said), "a refusal shows a control: %.*s", static_cast<int>(said.size()),
                   said.data());
        FUZZ_CHECK(said.find("\nusage: quillmere ") != std::string_view::npos, "a refusal without the usage");
        break;
    case OptionsOutcome::help:
        FUZZ_CHECK(said.starts_with("usage: quillmere ") && said.find("Environment") != std::string_view::npos,
                   "the help is not the help");
        break;
    case OptionsOutcome::version:
        FUZZ_CHECK(said == "quillmere " + std::string(command_line_version()) + "\n", "the version is not the version");
        break;
    }

    CommandLineReader reader(tool, argc, argv.data());
    std::size_t items = 0;
    for (CommandLineItem item = reader.next(); item.kind != CommandLineKind::end; item = reader.next()) {
        FUZZ_CHECK(++items <= size + arguments.size(), "the reading does not end");  // at most an item a byte
        if (item.kind == CommandLineKind::refused) {
            FUZZ_CHECK(printable_first_line(reader.text().view()), "a refusal shows a control");
            FUZZ_CHECK(reader.next().kind == CommandLineKind::end, "a reading goes on after its refusal");
            break;
        }
        if (item.kind == CommandLineKind::help || item.kind == CommandLineKind::version) {
            FUZZ_CHECK(reader.next().kind == CommandLineKind::end, "a reading goes on after help or version");
            break;
        }
        if (!item.value.data()) continue;
        bool inside = false;
        for (const std::string& argument : arguments) {
            const char* begin = argument.c_str();
            if (item.value.data() >= begin && item.value.data() + item.value.size() == begin + argument.size())
                inside = true;
        }
        FUZZ_CHECK(inside, "a value that is no argument's tail");
    }
    return 0;
}
