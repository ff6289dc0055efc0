// SPDX-License-Identifier: MIT
// The reader on every common terminal type, with and without a locale, and under every signal a
// user's session sends it: each step's screen is the console's, cell for cell, and the terminal
// comes back as it was. Journeys are tables of steps, so new screens are new rows.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "reader_e2e_fixture.h"

namespace {

// One step of a journey: what is typed (or which signal is sent), and the keys the reader reads
// from it. The screen expected after a step is the console after every key so far.
struct Step {
    const char* name;
    std::string bytes;              // typed; empty with a signal
    std::vector<int> keys;          // what the reader reads from them
    bool cursor_key_of_terminal = false;  // send the terminal's own encoding of `keys` instead
    int columns = 0, rows = 0;      // resize the terminal to this first (0: keep its size)
};

// Journeys that end with the closing screen and one key.
struct Journey {
    const char* name;
    std::vector<Step> steps;
    std::string last_key = "x";
};

const Journey journeys[] = {
    {"main menu down and up, then Esc",
     {{"down as this terminal sends it", "", {scripted_down}, true},
      {"down in normal cursor mode", "\x1b[B", {scripted_down}},
      {"up in application cursor mode", "\x1bOA", {scripted_up}},
      {"Esc", "\x1b", {key::escape}}}},
    {"main menu through resizes",
     {{"larger", "", {}, false, 100, 30},
      {"down", "\x1b[B", {scripted_down}},
      {"smaller: the notice", "", {}, false, 70, 20},
      {"enlarged: the main menu as it was", "", {}, false, 80, 25},
      {"Esc", "\x1b", {key::escape}}}},
    {"an article through the menus, scrolled and resized",
     {{"down to the articles", "", {scripted_down}, true},
      {"into the articles menu", "\r", {key::enter}},
      {"open the first article", "\r", {key::enter}},
      {"down a line", "", {scripted_down}, true},
      {"page down", "", {scripted_page_down}, true},
      {"larger", "", {}, false, 100, 30},
      {"end", "", {scripted_end}, true},
      {"smaller: the notice", "", {}, false, 60, 20},
      {"enlarged: the article again", "", {}, false, 80, 25},
      {"home in the VT220 form", "\x1b[1~", {scripted_home}},
      {"page up in the numbered form", "\x1b[5~", {scripted_page_up}},
      {"Esc to the articles menu", "\x1b", {key::escape}},
      {"Esc to the main menu", "\x1b", {key::escape}},
      {"Esc", "\x1b", {key::escape}}}},
    {"an article scrolled on the larger terminals",
     {{"down to the articles", "", {scripted_down}, true},
      {"into the articles menu", "\r", {key::enter}},
      {"open the first article", "\r", {key::enter}},
      {"at 132x43", "", {}, false, 132, 43},
      {"down a line", "", {scripted_down}, true},
      {"down another line", "", {scripted_down}, true},
      {"up a line", "", {scripted_up}, true},
      {"page down", "", {scripted_page_down}, true},
      {"end", "", {scripted_end}, true},
      {"up a line from the end", "", {scripted_up}, true},
      {"at 200x60", "", {}, false, 200, 60},
      {"home", "", {scripted_home}, true},
      {"down a line there", "", {scripted_down}, true},
      {"page down there", "", {scripted_page_down}, true},
      {"page up there", "", {scripted_page_up}, true},
      {"up a line there", "", {scripted_up}, true},
      {"Esc to the articles menu", "\x1b", {key::escape}},
      {"Esc to the main menu", "\x1b", {key::escape}},
      {"Esc", "\x1b", {key::escape}}}},
};

class TerminalMatrixE2eTest : public ReaderE2eTest {
protected:
    static PtyOptions reader(const std::string& term, const std::string& lang) {
        PtyOptions options;
        options.program = QUILLMERE_BINARY;
        options.working_directory = QUILLMERE_ISSUE_DIR;
        options.environment = {{"TERM", term}};
        if (!lang.empty()) options.environment.push_back({"LANG", lang});
        return options;
    }

    static void send_keys_as_terminal(PtyTerminal& terminal, const std::vector<int>& keys) {
        for (int key : keys) {
            // An extended key as this terminal encodes it; a character as its byte.
            if (const PcKey* named = pc_key_of_code(key); named && key > 0xFF) terminal.send_key(*named);
            else terminal.send(std::string(1, static_cast<char>(key)));
        }
    }
};

// One terminal type and locale (empty: LANG unset) per test, so the matrix runs in parallel.
class TerminalMatrixE2eTerms : public TerminalMatrixE2eTest,
                               public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(TerminalMatrixE2eTerms, EveryJourneyShowsTheConsoleAndGivesTheTerminalBack) {
    const auto [term, lang] = GetParam();
    for (const Journey& journey : journeys) {
        SCOPED_TRACE(std::string(journey.name) + " on " + term + " with LANG=" + lang);
        PtyTerminal terminal(reader(term, lang));
        const PtyModes before = terminal.modes_at_start();
        MatchOptions options;
        options.colors = shown_colors_for(term);
        std::string mismatch;
        std::vector<int> so_far;
        const auto shows = [&](const CellScreen& cells) {
            return terminal.wait_until([&] {
                mismatch = console_mismatch(terminal, cells, options);
                if (mismatch.empty()) mismatch = console_surround_mismatch(terminal, options.colors);
                return mismatch.empty();
            });
        };
        ASSERT_TRUE(shows(console_after(so_far))) << "at the start\n" << mismatch << terminal.screen_text();
        for (const Step& step : journey.steps) {
            SCOPED_TRACE(step.name);
            if (step.columns) terminal.resize(step.columns, step.rows);
            if (step.cursor_key_of_terminal) send_keys_as_terminal(terminal, step.keys);
            else terminal.send(step.bytes);
            so_far.insert(so_far.end(), step.keys.begin(), step.keys.end());
            if (terminal.columns() < screen_columns || terminal.rows() < screen_rows) {
                ASSERT_TRUE(terminal.wait_for_screen_text("enlarge")) << terminal.screen_text();
                continue;
            }
            ASSERT_TRUE(shows(console_after(so_far))) << mismatch << terminal.screen_text();
        }
        terminal.send(journey.last_key);
        const auto end = terminal.wait_exit(1s);
        ASSERT_TRUE(end.has_value());
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->status, 0);
        EXPECT_EQ(terminal.modes(), before);
    }
}

std::vector<std::pair<const char*, const char*>> terms_and_locales() {
    std::vector<std::pair<const char*, const char*>> out;
    for (const char* term : {"xterm-256color", "xterm", "screen-256color", "tmux-256color", "linux",
                             "rxvt-unicode-256color", "vt220"})
        for (const char* lang : {"", "C.UTF-8"}) out.push_back({term, lang});
    return out;
}

INSTANTIATE_TEST_SUITE_P(, TerminalMatrixE2eTerms, ::testing::ValuesIn(terms_and_locales()),
                         [](const auto& info) {
                             std::string name = std::string(info.param.first) + (*info.param.second ? "_C_UTF_8" : "_no_LANG");
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Where in the reader a signal comes: the bytes that lead there, the keys they make, and one more
// key that changes the screen there (to see that the reader still reads keys afterwards).
struct Place {
    const char* name;
    std::vector<std::string> sends;     // each waited on before the next
    std::vector<std::vector<int>> keys;  // the keys of each
    std::string next_bytes;
    int next_key;
};

const Place places[] = {
    {"at the main menu", {"\x1b[B"}, {{scripted_down}}, "\x1b[B", scripted_down},
    {"in the viewer", {"\x1b[B", "\r", "\r"}, {{scripted_down}, {key::enter}, {key::enter}}, "\x1b[B", scripted_down},
    {"in the middle of the vote form", {"\x1b[B\x1b[B\x1b[B", "\r", "\x1b[B", "\r", "ab"},
     {{scripted_down, scripted_down, scripted_down}, {key::enter}, {scripted_down}, {key::enter}, {'a', 'b'}}, "c", 'c'},
};

class TerminalMatrixE2ePlaces : public TerminalMatrixE2eTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        TerminalMatrixE2eTest::SetUp();
        char name[] = "/tmp/quillmere-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder_ = name;
        std::filesystem::copy_file(std::filesystem::path(QUILLMERE_ISSUE_DIR) / "qm1.dat", folder_ / "qm1.dat");
    }
    void TearDown() override {
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    // The console after `keys`, run in this test's own copy of the issue.
    CellScreen console_here(const std::vector<int>& keys) {
        const auto here = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        TerminalMatrixE2eTest::SetUp();
        scripted_keys(keys);
        run_to_wait(main_menu);
        std::filesystem::current_path(here);
        return frame().cells;
    }

    std::filesystem::path folder_;
};

TEST_P(TerminalMatrixE2ePlaces, EverySignalEndsOrCarriesOnWithTheTerminalGivenBack) {
    const Place& place = places[GetParam()];
    struct Row {
        const char* name;
        int signal;            // 0: the bytes are typed instead
        std::string bytes;
        int status;            // -1: the reader carries on
        std::string final_line;
        int key = 0;           // the key the typed bytes make, where the reader carries on
    };
    const Row rows[] = {
        {"SIGINT is the break", SIGINT, "", 255, "^C"},
        {"Ctrl-C is the break", 0, "\x03", 255, "^C"},
        {"SIGTERM", SIGTERM, "", 128 + SIGTERM, ""},
        {"SIGHUP, a lost link", SIGHUP, "", 128 + SIGHUP, ""},
        {"SIGQUIT", SIGQUIT, "", 128 + SIGQUIT, ""},
        {"Ctrl-\\ is code 28, no SIGQUIT", 0, "\x1c", -1, "", 28},
        {"SIGWINCH with the same size", SIGWINCH, "", -1, ""},
        {"Ctrl-Z, then fg", 0, "\x1a", -1, ""},
        {"smaller, then larger than before", 0, "resize", -1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + place.name);
        PtyOptions options = reader("xterm-256color", "C.UTF-8");
        options.working_directory = folder_.string();
        PtyTerminal terminal(options);
        const PtyModes before = terminal.modes_at_start();
        std::string mismatch;
        const MatchOptions match;
        const auto shows = [&](const CellScreen& cells) {
            return terminal.wait_until([&] {
                mismatch = console_mismatch(terminal, cells, match);
                return mismatch.empty();
            });
        };
        std::vector<int> so_far;
        ASSERT_TRUE(shows(console_here(so_far))) << mismatch;
        for (std::size_t i = 0; i < place.sends.size(); ++i) {
            terminal.send(place.sends[i]);
            so_far.insert(so_far.end(), place.keys[i].begin(), place.keys[i].end());
            ASSERT_TRUE(shows(console_here(so_far))) << mismatch << terminal.screen_text();
        }
        if (row.signal) {
            terminal.send_signal(row.signal);
        } else if (row.bytes == "resize") {
            terminal.resize(60, 20);
            ASSERT_TRUE(terminal.wait_for_screen_text("enlarge")) << terminal.screen_text();
            terminal.resize(90, 30);
        } else {
            terminal.send(row.bytes);
        }
        if (row.status < 0) {
            if (row.bytes == "\x1a") {
                ASSERT_TRUE(terminal.wait_until([&] { return terminal.stopped(); }));
                EXPECT_TRUE(terminal.wait_until([&] { return terminal.modes() == before; }));
                terminal.send_signal(SIGCONT);
            }
            // Drawn whole where it was, and still reading keys; then ended from outside.
            if (row.key != 0) so_far.push_back(row.key);
            EXPECT_TRUE(shows(console_here(so_far))) << mismatch;
            terminal.send(place.next_bytes);
            so_far.push_back(place.next_key);
            EXPECT_TRUE(shows(console_here(so_far))) << mismatch;
            terminal.send_signal(SIGTERM);
        }
        const auto end = terminal.wait_exit(1s);
        ASSERT_TRUE(end.has_value()) << "still running a second later";
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->status, row.status < 0 ? 128 + SIGTERM : row.status);
        EXPECT_EQ(terminal.modes(), before);
        EXPECT_EQ(terminal.text(1), "$ quillmere" + std::string(terminal.columns() - 11, ' '));
        EXPECT_EQ(terminal.text(2, 1, static_cast<int>(row.final_line.size()) + 1), row.final_line + " ");
        // The form never got to its end: no vote file, whole or cut short.
        EXPECT_FALSE(std::filesystem::exists(folder_ / "qm-is2.vot"));
    }
}

INSTANTIATE_TEST_SUITE_P(, TerminalMatrixE2ePlaces, ::testing::Range(0, static_cast<int>(std::size(places))),
                         [](const auto& info) {
                             std::string name = places[info.param].name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// A lost link ends the reader wherever it waits, whether a SIGHUP says so (the reader leads its
// session), or not: under a job-control shell the hang-up goes to the shell, and in a session of
// its own (setsid) the terminal is no controlling terminal at all.
TEST_F(TerminalMatrixE2eTest, ALostLinkEndsTheReaderAtOnceWhereverItWaits) {
    enum class Session { under_a_shell, leading, of_its_own };
    struct Row {
        const char* name;
        Session session;
        bool at_the_notice;  // on a terminal too small, where the reader reads no keys
    };
    const Row rows[] = {
        {"in the main menu under a job-control shell", Session::under_a_shell, false},
        {"in the main menu leading its session", Session::leading, false},
        {"in the main menu in a session of its own", Session::of_its_own, false},
        {"at the notice under a job-control shell", Session::under_a_shell, true},
        {"at the notice leading its session", Session::leading, true},
        {"at the notice in a session of its own", Session::of_its_own, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PtyOptions options = reader("xterm-256color", "C.UTF-8");
        options.job_control = row.session != Session::leading;
        if (row.session == Session::of_its_own) {
            options.arguments = {"-w", options.program};
            options.program = "/usr/bin/setsid";
        }
        if (row.at_the_notice) {
            options.columns = 60;
            options.rows = 20;
        }
        PtyTerminal terminal(options);
        std::string mismatch;
        const MatchOptions match;
        if (row.at_the_notice) {
            ASSERT_TRUE(terminal.wait_for_screen_text("enlarge")) << terminal.screen_text();
        } else {
            ASSERT_TRUE(terminal.wait_until([&] {
                mismatch = console_mismatch(terminal, console_after({}), match);
                return mismatch.empty();
            })) << mismatch;
        }
        terminal.hang_up();
        const auto end = terminal.wait_exit(1s);
        ASSERT_TRUE(end.has_value()) << "still running a second later";
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->status, 128 + SIGHUP);
    }
}

// Whether the program sleeps in a write, as on a terminal that takes no more output.
bool sleeps_in_a_write(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close_paren = text.rfind(')');
    if (close_paren == std::string::npos || close_paren + 2 >= text.size() || text[close_paren + 2] != 'S')
        return false;
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return syscall >> number && number == SYS_write;
}

bool gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const auto close_paren = text.rfind(')');
    return close_paren != std::string::npos && close_paren + 2 < text.size() && text[close_paren + 2] == 'Z';
}

// A terminal that takes nothing more (nobody reads the pty) holds the reader in a write; an end
// by signal comes within a second all the same: what the terminal did not take is dropped, and
// its line settings are given back.
TEST_F(TerminalMatrixE2eTest, AnEndBySignalComesWhileTheTerminalTakesNoOutput) {
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        PtyTerminal terminal(reader("xterm-256color", "C.UTF-8"));
        const PtyModes before = terminal.modes_at_start();
        ASSERT_TRUE(terminal.wait_for_text(56, 9, "Quillmere Info!")) << terminal.screen_text();
        // Each resize draws the whole screen again; unread, the frames fill the pty.
        const auto until = PtyClock::now() + 5s;
        for (int i = 0; !sleeps_in_a_write(terminal.pid()) && PtyClock::now() < until; ++i) {
            terminal.resize(80 + i % 2, 25);
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 2);
        }
        ASSERT_TRUE(sleeps_in_a_write(terminal.pid())) << "the reader never waited on its output";
        terminal.send_signal(sig);
        const auto deadline = PtyClock::now() + 1s;
        while (!gone(terminal.pid()) && PtyClock::now() < deadline) {
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 5);
        }
        EXPECT_TRUE(gone(terminal.pid())) << "still waiting on its output a second later";
        const auto end = terminal.wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->status, 128 + sig);
        const PtyModes after = terminal.modes();
        EXPECT_EQ(std::tie(after.iflag, after.oflag, after.cflag, after.lflag, after.cc),
                  std::tie(before.iflag, before.oflag, before.cflag, before.lflag, before.cc));
    }
}

TEST_F(TerminalMatrixE2eTest, TerminalsItCannotUseAreRefusedPlainly) {
    struct Row {
        const char* name;
        const char* term;  // nullptr: unset
        const char* message;
    };
    const Row rows[] = {
        {"TERM unset", nullptr, "quillmere: TERM is not set"},
        {"a type with no cursor addressing", "dumb", "quillmere: the terminal type \"dumb\" cannot place the cursor"},
        {"an unknown type", "no-such-terminal", "quillmere: the terminal type \"no-such-terminal\" is not known"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PtyOptions options = reader("xterm", "C.UTF-8");
        options.environment = {{"LANG", "C.UTF-8"}};
        if (row.term) options.environment.push_back({"TERM", row.term});
        PtyTerminal terminal(options);
        const PtyModes before = terminal.modes_at_start();
        const auto end = terminal.wait_exit(1s);
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->status, 1);
        EXPECT_EQ(terminal.text(2, 1, static_cast<int>(std::string_view(row.message).size())), row.message)
            << terminal.screen_text();
        EXPECT_EQ(terminal.modes(), before);
    }
}

}  // namespace
