// SPDX-License-Identifier: MIT
// Every program of the project as a user meets it from a shell: -h and --help print the same help
// on standard output, --version the one line "NAME VERSION", both with status 0 and nothing on
// standard error; an unknown option is refused on standard error with status 2, and "--" ends the
// options, so that "-- --help" is no call for help.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Program {
    std::string name;
    std::string path;
};

// QUILLMERE_PROGRAMS: "name=path,name=path,..."
std::vector<Program> programs() {
    std::vector<Program> found;
    std::string list = QUILLMERE_PROGRAMS;
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(start, end - start);
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos) found.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
        start = end + 1;
    }
    return found;
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string read_file(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

Outcome run(const Program& program, const std::string& arguments) {
    char err_path[] = "/tmp/quillmere-programs-XXXXXX";
    const int fd = mkstemp(err_path);
    EXPECT_GE(fd, 0);
    close(fd);
    const std::string command =
        "cd /tmp && '" + program.path + "' " + arguments + " </dev/null 2>'" + err_path + "'";
    Outcome result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = read_file(err_path);
    std::remove(err_path);
    return result;
}

TEST(Programs, EachTakesHelpVersionAndTheEndOfTheOptions) {
    ASSERT_GE(programs().size(), 5u) << QUILLMERE_PROGRAMS;
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        const Outcome help = run(program, "--help");
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("usage: " + program.name + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("  -h, --help "), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("      --version "), std::string::npos) << help.out;
        for (std::size_t start = 0, end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 79u) << help.out.substr(start, end - start);
        EXPECT_EQ(run(program, "-h").out, help.out);

        const Outcome version = run(program, "--version");
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.err, "");
        EXPECT_EQ(version.out, program.name + " " QUILLMERE_PROJECT_VERSION "\n");

        const Outcome unknown = run(program, "--no-such-option");
        EXPECT_EQ(unknown.status, 2);
        EXPECT_EQ(unknown.out, "");
        EXPECT_EQ(unknown.err.rfind(program.name + ": unknown option '--no-such-option'\nusage: " + program.name, 0),
                  0u)
            << unknown.err;

        const Outcome ended = run(program, "-- --help");
        EXPECT_EQ(ended.out.find("usage:"), std::string::npos) << "after --, --help is an operand";
        EXPECT_NE(ended.status, 0);
    }
}

// Many packs into one article file at once each replace it whole: whenever they are done, the file
// is the whole issue of one of them, never a mixture or a cut, and no temporary is left.
TEST(Programs, PacksAtOnceIntoOneFileLeaveOneWholeIssue) {
    std::string pack;
    for (const Program& program : programs())
        if (program.name == "quillmere-pack") pack = program.path;
    ASSERT_FALSE(pack.empty());
    char pattern[] = "/tmp/quillmere-packs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    constexpr int packs = 12;
    std::vector<std::string> expected;
    std::string script = "cd '" + dir + "' && for i in";
    for (int i = 0; i < packs; ++i) {
        // Sources of different lengths, so that a torn file shows.
        std::string name = dir;
        name += '/';
        name += std::to_string(i);
        name += ".txt";
        if (FILE* file = std::fopen(name.c_str(), "wb")) {
            std::string text = "id: 1\nauthor: a\ntitle: Editorial\n---\n";
            for (int line = 0; line < 10 + i * 10; ++line) text += "line " + std::to_string(i) + "\n";
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
        script += ' ';
        script += std::to_string(i);
    }
    script += "; do '" + pack + "' -o qm1.dat $i.txt 2>/dev/null & done; wait";
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(std::system(script.c_str()), 0);
        const std::string packed = read_file(dir + "/qm1.dat");
        bool whole = false;
        for (int i = 0; i < packs; ++i) {
            std::string number = std::to_string(i);
            if (round == 0) {
                std::string command = "cd '";
                command += dir;
                command += "' && '";
                command += pack;
                command += "' -o " + number + ".dat " + number + ".txt 2>/dev/null";
                ASSERT_EQ(std::system(command.c_str()), 0);
            }
            std::string own = dir;
            own += "/" + number + ".dat";
            whole = whole || packed == read_file(own);
        }
        EXPECT_TRUE(whole) << "qm1.dat is none of the issues whole (" << packed.size() << " bytes)";
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename();
        if (name.starts_with("qm1.dat.")) left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string>{});
    std::filesystem::remove_all(dir);
}

// Every option a program's --help lists is in its manual page, where it has one (the installed
// programs): the pages stay current with the options.
TEST(Programs, EachManualPageNamesEveryOptionTheHelpLists) {
    std::size_t pages = 0;
    for (const Program& program : programs()) {
        const std::string page = read_file(std::string(QUILLMERE_SOURCE_DIR) + "/doc/" + program.name + ".1");
        if (page.empty()) continue;
        ++pages;
        SCOPED_TRACE(program.name);
        const std::string help = run(program, "--help").out;
        std::size_t options = 0;
        for (std::size_t at = 0; (at = help.find("\n  ", at)) != std::string::npos; ++at) {
            // The option's own column, "-o, --output FILE", up to the blanks before its help.
            std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
            line.erase(0, line.find_first_not_of(' '));
            line = line.substr(0, line.find("  "));
            if (!line.starts_with("-")) continue;
            for (std::size_t dash = 0; (dash = line.find('-', dash)) != std::string::npos;) {
                std::size_t end = dash;
                while (end < line.size() && line[end] != ' ' && line[end] != ',') ++end;
                const std::string option = line.substr(dash, end - dash);
                dash = end;
                ++options;
                // As roff spells it: each dash escaped.
                std::string spelled;
                for (char c : option) spelled += c == '-' ? std::string("\\-") : std::string(1, c);
                EXPECT_NE(page.find(spelled), std::string::npos) << option << " is not in " << program.name << "(1)";
            }
        }
        EXPECT_GE(options, 3u) << help;
    }
    EXPECT_GE(pages, 2u);
}

}  // namespace
