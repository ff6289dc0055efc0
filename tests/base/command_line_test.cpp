// SPDX-License-Identifier: MIT
// The command-line module as every program meets it: both forms of a long option's argument, both
// forms of a short one's, clusters, operands in their places, "--", whole names only, help and
// version from any program, and the refusals with their cause, the odd pieces quoted, and the usage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/command_line.h"

namespace {

// The ids count from 0 in this order, and the expected texts below spell them as digits: "0
// --output [a]" is out_id, "3 -q []" is quiet_id. Moving a name here changes what those texts
// mean.
enum { out_id, list_id, name_id, quiet_id };

// The table covers each shape an option can have. A letter of 0 means there is no short form, an
// empty long name means there is no long form, and an empty argument name makes a flag, so that
// "--list=yes" is refused. Help and the built usage line list the options in this order.
constexpr CommandLineOption options[] = {
    {"output", 'o', "FILE", "where it goes", out_id},
    {"list", 'l', "", "list them", list_id},
    {"name", 0, "NAME", "a name\nthat takes two lines", name_id},
    {"", 'q', "", "say less", quiet_id},
};
constexpr std::string_view usages[] = {"[-o FILE] [--] SOURCE..."};
constexpr CommandLineProgram with_operands{"tool", options, usages, "Does a thing.", true};
// With no usage of its own, the program gets a line built from the table. Each option stands there
// under its long name, or its short one if it has no other, and --help and --version close the
// line.
constexpr CommandLineProgram without_operands{"tool", options, {}, "", false};

// Every item as one line of text: "o FILE-or-value", "= operand", or the kind with its text.
std::string read_all(const CommandLineProgram& program, const std::vector<std::string>& arguments) {
    // The first slot is the program's name, which is never handed back as an item. The other
    // pointers borrow the strings in `arguments`, so that vector must stay unchanged while the
    // reader is in use.
    std::vector<const char*> argv = {"tool"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    CommandLineReader reader(program, static_cast<int>(argv.size()), argv.data());
    std::string got;
    // Only the end item leaves this loop. Help, version and a refusal do not break out of it, so
    // the reader itself has to answer end after them. Anything it read further would show up as
    // extra lines in the result.
    for (CommandLineItem item = reader.next(); item.kind != CommandLineKind::end; item = reader.next()) {
        switch (item.kind) {
        case CommandLineKind::option:
            // The brackets make an empty value visible: a flag and "--name=" both give "[]".
            got += std::to_string(item.id) + " " + std::string(item.spelled) + " [" + std::string(item.value) + "]\n";
            break;
        case CommandLineKind::operand: got += "= " + std::string(item.value) + "\n"; break;
        case CommandLineKind::help: got += "help\n"; break;
        // The reader's text already ends in a line feed, here and for a refusal, so none is added.
        case CommandLineKind::version: got += "version " + std::string(reader.text().view()); break;
        case CommandLineKind::refused: got += "refused " + std::string(reader.text().view()); break;
        // The loop's condition stops on end before the switch sees it; the case is here so that
        // the switch names each kind.
        case CommandLineKind::end: break;
        }
    }
    return got;
}

TEST(CommandLine, ReadsEveryFormInOrder) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::string items;
    };
    // "--output=b=c" is split at the first = only, which leaves "b=c" as the value. In "-lqofile"
    // the flags l and q are taken one by one, then o needs an argument and takes the rest, "file".
    // An option that needs an argument takes the next piece whatever it looks like, so "--list"
    // after "-o" is a file name. A lone "-" is an operand.
    const Row rows[] = {
        {"nothing", {}, ""},
        {"a long option's argument after a blank and after =", {"--output", "a", "--output=b=c"},
         "0 --output [a]\n0 --output [b=c]\n"},
        {"a short option's argument after a blank and joined", {"-o", "a", "-ob"}, "0 -o [a]\n0 -o [b]\n"},
        {"a cluster of flags ending in one with an argument", {"-lqofile"}, "1 -l []\n3 -q []\n0 -o [file]\n"},
        {"an argument that looks like an option", {"-o", "--list", "--name", "-q"}, "0 -o [--list]\n2 --name [-q]\n"},
        {"an empty argument", {"--name="}, "2 --name []\n"},
        {"operands in their places, never reordered", {"a", "-l", "b", "-", "c"}, "= a\n1 -l []\n= b\n= -\n= c\n"},
        {"-- ends the options", {"-l", "--", "--output", "-q"}, "1 -l []\n= --output\n= -q\n"},
        {"a second -- is an operand", {"--", "--"}, "= --\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(read_all(with_operands, row.arguments), row.items);
    }
}

TEST(CommandLine, RefusalsNameTheirCauseAndStopTheReading) {
    const std::string usage = "usage: tool [-o FILE] [--] SOURCE...\n";
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::string first_line;
        std::string before = "";  // the items handed back before the refusal
    };
    // "--out" is refused although only one name begins that way. The quoted name stops before the
    // =, and a bad letter in a cluster is named alone: "-lx" hands back -l first, then refuses
    // '-x'. Escapes are written byte by byte, so the two bytes of one UTF-8 letter become two \x
    // pieces.
    const Row rows[] = {
        {"an unknown long option", {"--bogus", "-l"}, "unknown option '--bogus'"},
        {"an unknown long option with a value", {"--colour=red"}, "unknown option '--colour'"},
        {"an abbreviated name", {"--out", "x"}, "unknown option '--out'"},
        {"an abbreviated name without its argument", {"--out"}, "unknown option '--out'"},
        {"an unknown short option in a cluster", {"-lx"}, "unknown option '-x'", "1 -l []\n"},
        {"a missing long argument", {"--output"}, "option '--output' needs FILE"},
        {"a missing short argument", {"-l", "-o"}, "option '-o' needs FILE", "1 -l []\n"},
        {"a flag with a value", {"--list=yes"}, "option '--list' takes no argument"},
        {"controls in a name are quoted", {"--\x1b]0;x\x07\xc3\xa9"}, "unknown option '--\\x1B]0;x\\x07\\xC3\\xA9'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(read_all(with_operands, row.arguments), row.before + "refused tool: " + row.first_line + "\n" + usage);
    }
    // An operand is refused when the reader comes to it, not beforehand, so -l is still handed
    // back. The second case shows that "--" does not let operands into a program that takes none.
    EXPECT_EQ(read_all(without_operands, {"-l", "stray\x1b"}),
              "1 -l []\nrefused tool: unexpected argument 'stray\\x1B'\n"
              "usage: tool [--output FILE] [--list] [--name NAME] [-q] [--help] [--version]\n");
    EXPECT_EQ(read_all(without_operands, {"--", "stray"}),
              "refused tool: unexpected argument 'stray'\n"
              "usage: tool [--output FILE] [--list] [--name NAME] [-q] [--help] [--version]\n");
}

TEST(CommandLine, HelpAndVersionStopTheReading) {
    // The unknown option after -h is never reached, so help is given and not a refusal.
    EXPECT_EQ(read_all(with_operands, {"-l", "-h", "--bogus"}), "1 -l []\nhelp\n");
    EXPECT_EQ(read_all(with_operands, {"--help"}), "help\n");
    EXPECT_EQ(read_all(with_operands, {"--version", "--help"}),
              "version tool " + std::string(command_line_version()) + "\n");
    EXPECT_EQ(read_all(with_operands, {"--", "--help"}), "= --help\n");

    CommandLineText text;
    command_line_append_help(with_operands, text);
    // The descriptions start two blanks after the widest entry, "-o, --output FILE", and the
    // second line of a description is indented to that same column. An option without a letter
    // keeps the letter's place blank, so the long names line up.
    EXPECT_EQ(text.view(),
              "usage: tool [-o FILE] [--] SOURCE...\n"
              "Does a thing.\n"
              "\n"
              "  -o, --output FILE  where it goes\n"
              "  -l, --list         list them\n"
              "      --name NAME    a name\n"
              "                     that takes two lines\n"
              "  -q                 say less\n"
              "  -h, --help         print this help and exit\n"
              "      --version      print the version and exit\n");
}

TEST(CommandLine, TextIsCutNeverOverrun) {
    CommandLineText text;
    const std::string long_piece(10000, 'x');
    text.append(long_piece);
    // The text is full by now, so the quoted piece must leave no part of itself behind: the 8192
    // bytes are all x.
    text.append_quoted("\x01");
    EXPECT_EQ(text.view().size(), 8192u);
    EXPECT_EQ(text.view(), long_piece.substr(0, 8192));
}

}  // namespace
