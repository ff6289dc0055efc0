// SPDX-License-Identifier: MIT
// Replacing the vote file when something goes wrong: each failure ends the program with the
// run-time error report and its code, the form still on the screen, the old vote file byte for
// byte as it was and no temporary file left. The form runs in a child process so that a file-size
// limit, a change of user or a file system of its own stays there. Also the mode a replaced file
// passes on, and the temporaries of writers that died.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <set>
#include <utility>
#include <string>

#include "base/settings.h"
#include "vote_directory.h"
#include "voting/vote_form.h"

namespace {

constexpr uid_t nobody = 65534;

// The child's exit when it could not mount a file system of its own (no mount rights).
constexpr int child_cannot_mount = 5;

// Makes the current directory, in a mount namespace of the child's own, a new tmpfs whose inodes
// are all taken: there is room for bytes but for no new file.
bool use_a_directory_without_free_inodes() {
    const std::string here = std::filesystem::current_path().string();
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", here.c_str(), "tmpfs", 0, "nr_inodes=8,size=1m") != 0 || chdir(here.c_str()) != 0)
        return false;
    for (int i = 0; i < 100; ++i) {
        const int fd = open(("filler-" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return errno == ENOSPC;
        close(fd);
    }
    return false;
}

struct Outcome {
    bool reported = false;  // the child came back with its result
    int child_exit = -1;
    bool ended = false;
    int status = -1;
    bool cursor_visible = true;
    std::string prompt;
    std::string final_lines;
};

class VoteFileTest : public VoteDirectoryTest {
protected:
    // Runs one visit with empty answers in a child. `size_limit` caps the size of any file the
    // child writes; `as_other_user` runs it as an unprivileged user when the tests run as root.
    // `without_free_inodes` runs it in a directory where no file can be made for want of inodes.
    // `keys` are the form's keys, the three answers empty unless given.
    Outcome run_form_in_child(std::optional<rlim_t> size_limit, bool as_other_user, bool without_free_inodes = false,
                              const std::vector<int>& keys = {key::enter, key::enter, key::enter, ' '}) {
        scripted_keys(keys);
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return {};
        const pid_t child = fork();
        if (child < 0) return {};
        if (child == 0) {
            close(pipe_ends[0]);
            if (without_free_inodes && !use_a_directory_without_free_inodes()) _exit(child_cannot_mount);
            if (as_other_user && geteuid() == 0) {
                if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
            }
            if (size_limit) {
                signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{*size_limit, *size_limit};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
            }
            run(vote_form);
            const std::string message = std::string(ended() ? "E" : "R") + (frame().cursor_visible ? "V" : "H") +
                                        std::to_string(exit_status()) + "|" + text_at(36, 20, 7) + "|" +
                                        final_lines();
            const ssize_t sent = write(pipe_ends[1], message.data(), message.size());
            _exit(sent == static_cast<ssize_t>(message.size()) ? 0 : 4);
        }
        close(pipe_ends[1]);
        std::string message;
        char buffer[256];
        for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
        close(pipe_ends[0]);
        int child_status = 0;
        waitpid(child, &child_status, 0);
        Outcome outcome;
        if (WIFEXITED(child_status)) outcome.child_exit = WEXITSTATUS(child_status);
        const std::size_t first_bar = message.find('|');
        const std::size_t second_bar = first_bar == std::string::npos ? first_bar : message.find('|', first_bar + 1);
        if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0 || second_bar == std::string::npos)
            return outcome;
        outcome.reported = true;
        outcome.ended = message[0] == 'E';
        outcome.cursor_visible = message[1] == 'V';
        outcome.status = std::stoi(message.substr(2, first_bar - 2));
        outcome.prompt = message.substr(first_bar + 1, second_bar - first_bar - 1);
        outcome.final_lines = message.substr(second_bar + 1);
        return outcome;
    }
};

const std::string earlier_vote = "an earlier vote, as it was sent\r\n" + std::string(900, '#') + "\r\n";

TEST_F(VoteFileTest, FailuresEndWithTheReportAndLeaveTheOldFile) {
    const bool root = geteuid() == 0;
    struct Row {
        const char* name;
        bool needs_root;
        std::optional<rlim_t> size_limit;
        bool as_other_user;
        // Prepares the directory; the vote file's name is "qm-is2.vot".
        void (*prepare)();
        const char* report;
        int status;
        bool without_free_inodes = false;
    };
    const Row rows[] = {
        {"a full disk half way through the file", false, 300, false,
         [] { write_bytes("qm-is2.vot", earlier_vote); }, "Runtime error 101 at 0002:0030.\r\n", 101},
        {"a full disk before the first byte, no earlier vote", false, 0, false, [] {},
         "Runtime error 101 at 0002:0030.\r\n", 101},
        {"a read-only vote file", false, std::nullopt, false,
         [] {
             write_bytes("qm-is2.vot", earlier_vote);
             chmod("qm-is2.vot", 0444);
         },
         "Runtime error 013 at 0002:0010.\r\n", 13},
        {"a vote file with no write bit even for its owner", false, std::nullopt, false,
         [] {
             write_bytes("qm-is2.vot", earlier_vote);
             chmod("qm-is2.vot", 0044);
         },
         "Runtime error 013 at 0002:0010.\r\n", 13},
        {"a directory where the vote file goes", false, std::nullopt, false,
         [] {
             mkdir("qm-is2.vot", 0755);
             write_bytes("qm-is2.vot/inside", earlier_vote);
         },
         "Runtime error 021 at 0002:0010.\r\n", 21},
        {"a vote file another user owns, in a directory anyone may write", true, std::nullopt, true,
         [] {
             write_bytes("qm-is2.vot", earlier_vote);
             chmod("qm-is2.vot", 0644);
             chmod(".", 0777);
         },
         "Runtime error 013 at 0002:0010.\r\n", 13},
        {"a directory the user cannot write", false, std::nullopt, true,
         [] {
             write_bytes("qm-is2.vot", earlier_vote);
             chmod("qm-is2.vot", 0666);
             chmod(".", 0555);
         },
         "Runtime error 013 at 0002:0020.\r\n", 13},
        {"no free inode for the temporary file", false, std::nullopt, false, [] {},
         "Runtime error 101 at 0002:0020.\r\n", 101, true},
    };
    std::string not_run;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needs_root && !root) continue;  // only root can make a file of another user
        SetUp();
        row.prepare();
        const std::set<std::string> before = entries();
        const std::string old_bytes = read_bytes("qm-is2.vot");
        const std::string inside_bytes = read_bytes("qm-is2.vot/inside");
        const unsigned old_mode = mode_of("qm-is2.vot");

        const Outcome outcome = run_form_in_child(row.size_limit, row.as_other_user, row.without_free_inodes);
        if (outcome.child_exit == child_cannot_mount) {
            not_run += std::string(" \"") + row.name + "\"";
            continue;
        }
        ASSERT_TRUE(outcome.reported) << "the child did not report back";
        EXPECT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.final_lines.substr(0, std::strlen(row.report)), row.report);
        EXPECT_FALSE(outcome.cursor_visible);
        EXPECT_EQ(outcome.prompt, "[pause]") << "the form stays on the screen";

        chmod(".", 0700);
        EXPECT_EQ(entries(), before) << "no temporary file is left";
        EXPECT_EQ(read_bytes("qm-is2.vot"), old_bytes);
        EXPECT_EQ(read_bytes("qm-is2.vot/inside"), inside_bytes);
        EXPECT_EQ(mode_of("qm-is2.vot"), old_mode);
    }
    if (!not_run.empty())
        GTEST_SKIP() << "not run:" << not_run << ": a file system of its own needs mount rights (root, and a "
                     << "private mount namespace through unshare)";
}

TEST_F(VoteFileTest, ANewFileTakesTheUmaskAndAReplacedOneKeepsItsMode) {
    struct Row {
        const char* name;
        mode_t umask_value;
        unsigned old_mode;  // 0: no earlier vote file
        unsigned mode;
        const char* link_to = nullptr;  // the vote file's name is a link to this, of old_mode
    };
    const Row rows[] = {
        {"new file, umask 022", 022, 0, 0644},
        {"new file, umask 077", 077, 0, 0600},
        {"replaced file of mode 0600", 022, 0600, 0600},
        {"replaced file of mode 0664 under umask 077", 077, 0664, 0664},
        {"a link to /dev/null, planted in a shared directory", 022, 0666, 0644, "/dev/null"},
        {"a link to a file of mode 0666 beside it, umask 077", 077, 0666, 0600, "planted"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        const std::string planted_bytes = "the planter's own file\n";
        std::set<std::string> names = {"qm-is2.vot"};
        if (row.link_to && std::string_view(row.link_to) == "planted") {
            write_bytes("planted", planted_bytes);
            chmod("planted", row.old_mode);
            names.insert("planted");
        }
        if (row.link_to) {
            ASSERT_EQ(symlink(row.link_to, "qm-is2.vot"), 0);
        } else if (row.old_mode != 0) {
            write_bytes("qm-is2.vot", earlier_vote);
            chmod("qm-is2.vot", row.old_mode);
        }
        const mode_t saved = umask(row.umask_value);
        scripted_keys({'m', 'e', key::enter, key::enter, key::enter, ' '});
        run(vote_form);
        umask(saved);
        EXPECT_FALSE(ended());
        struct stat now {};
        ASSERT_EQ(lstat("qm-is2.vot", &now), 0);
        EXPECT_TRUE(S_ISREG(now.st_mode)) << "the link itself is replaced";
        EXPECT_EQ(mode_of("qm-is2.vot"), row.mode);
        EXPECT_NE(read_bytes("qm-is2.vot").find("=[handle: me\r\n"), std::string::npos);
        EXPECT_EQ(entries(), names);
        if (names.count("planted")) {
            EXPECT_EQ(read_bytes("planted"), planted_bytes);
            EXPECT_EQ(mode_of("planted"), 0666u);
        }
    }
    EXPECT_EQ(mode_of("/dev/null"), 0666u);
}

// A writer holds a lock on its temporary file until it is the vote file. The next vote removes
// this user's temporaries that nobody holds, which writers that died left, and nothing else.
TEST_F(VoteFileTest, TemporariesOfWritersThatDiedAreRemovedAndNothingElse) {
    const bool root = geteuid() == 0;
    static int held = -1;
    struct Row {
        const char* name;
        bool needs_root;
        void (*prepare)();  // may leave a descriptor in `held`, closed after the vote
        std::set<std::string> left;  // besides the vote file
    };
    const Row rows[] = {
        {"a temporary nobody holds", false, [] { write_bytes("qm-is2.vot.0badf00d", earlier_vote); }, {}},
        {"several, one of them unreadable", false,
         [] {
             for (const char* name : {"qm-is2.vot.00000000", "qm-is2.vot.ffffffff", "qm-is2.vot.1234abcd"})
                 write_bytes(name, earlier_vote);
             chmod("qm-is2.vot.1234abcd", 0200);
         },
         {}},
        {"a temporary a running writer holds", false,
         [] {
             write_bytes("qm-is2.vot.0badf00d", earlier_vote);
             held = open("qm-is2.vot.0badf00d", O_RDONLY | O_CLOEXEC);
             flock(held, LOCK_EX);
         },
         {"qm-is2.vot.0badf00d"}},
        {"names that only look like a temporary", false,
         [] {
             for (const char* name : {"qm-is2.vot.0BADF00D", "qm-is2.vot.0badf00", "qm-is2.vot.0badf00d0",
                                      "qm-is2.vot.0badf00d.old", "xqm-is2.vot.0badf00d", "qm-is2.vot~"})
                 write_bytes(name, earlier_vote);
         },
         {"qm-is2.vot.0BADF00D", "qm-is2.vot.0badf00", "qm-is2.vot.0badf00d0", "qm-is2.vot.0badf00d.old",
          "xqm-is2.vot.0badf00d", "qm-is2.vot~"}},
        {"a link and a directory named like temporaries", false,
         [] {
             write_bytes("target", earlier_vote);
             symlink("target", "qm-is2.vot.0badf00d");
             mkdir("qm-is2.vot.1badf00d", 0700);
         },
         {"target", "qm-is2.vot.0badf00d", "qm-is2.vot.1badf00d"}},
        {"another user's temporary", true,
         [] {
             write_bytes("qm-is2.vot.0badf00d", earlier_vote);
             chown("qm-is2.vot.0badf00d", nobody, nobody);
         },
         {"qm-is2.vot.0badf00d"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needs_root && !root) continue;  // only root can make a file of another user
        SetUp();
        row.prepare();
        scripted_keys({key::enter, key::enter, key::enter, ' '});
        run(vote_form);
        if (held >= 0) close(std::exchange(held, -1));
        EXPECT_FALSE(ended()) << final_lines();
        std::set<std::string> expected = row.left;
        expected.insert("qm-is2.vot");
        EXPECT_EQ(entries(), expected);
    }
}

TEST_F(VoteFileTest, ADirectoryThatMayBeWrittenButNotListedStillTakesTheVote) {
    chmod(".", 0333);
    const Outcome outcome = run_form_in_child(std::nullopt, true);
    chmod(".", 0700);
    ASSERT_TRUE(outcome.reported) << "the child did not report back";
    EXPECT_FALSE(outcome.ended) << outcome.final_lines;
    EXPECT_NE(read_bytes("qm-is2.vot").find("=[handle: \r\n"), std::string::npos);
    EXPECT_EQ(entries(), std::set<std::string>{"qm-is2.vot"});
}

TEST_F(VoteFileTest, TheVoteGoesIntoTheDirectoryTheSettingsName) {
    struct Row {
        const char* name;
        std::string votes;      // the directory set; relative to the test's directory
        void (*prepare)();
        const char* written;    // where the vote stands afterwards; null: the program ended
        const char* report;
    };
    const Row rows[] = {
        {"a directory of its own", "spool", [] { mkdir("spool", 0755); }, "spool/qm-is2.vot", ""},
        {"the same directory by another path", "./spool/../spool/", [] { mkdir("spool", 0755); }, "spool/qm-is2.vot",
         ""},
        {"a directory that is not there", "gone", [] {}, nullptr, "Runtime error 002 at 0002:0010.\r\n"},
        {"a file where the directory should be", "plain", [] { write_bytes("plain", earlier_vote); }, nullptr,
         "Runtime error 020 at 0002:0010.\r\n"},
        {"a read-only vote file there is kept", "spool",
         [] {
             mkdir("spool", 0755);
             write_bytes("spool/qm-is2.vot", earlier_vote);
             chmod("spool/qm-is2.vot", 0444);
         },
         nullptr, "Runtime error 013 at 0002:0010.\r\n"},
    };
    struct Restore {
        ~Restore() { settings_install(Settings{}); }
    } restore;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        row.prepare();
        const std::set<std::string> before = entries();
        const std::string old_spool_vote = read_bytes("spool/qm-is2.vot");
        Settings chosen;
        ASSERT_TRUE(chosen.votes.assign(row.votes));
        settings_install(chosen);
        scripted_keys({'m', 'e', key::enter, key::enter, key::enter, ' '});
        run(vote_form);
        EXPECT_EQ(final_lines().substr(0, std::strlen(row.report)), row.report);
        EXPECT_EQ(ended(), row.written == nullptr);
        EXPECT_EQ(read_bytes("qm-is2.vot"), "") << "nothing in the current directory";
        if (row.written) {
            EXPECT_NE(read_bytes(row.written).find("=[handle: me\r\n"), std::string::npos);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator("spool"), {}), 1)
                << "no temporary file is left";
        } else {
            EXPECT_EQ(entries(), before);
            EXPECT_EQ(read_bytes("spool/qm-is2.vot"), old_spool_vote);
        }
    }
}

// After the report, on the normal screen alone: the file that could not be written, why, and the
// three answers, so that nothing typed is lost.
TEST_F(VoteFileTest, AVoteThatCannotBeWrittenGivesBackTheAnswers) {
    struct Row {
        const char* name;
        std::optional<rlim_t> size_limit;
        void (*prepare)();
        const char* why;
        bool as_other_user = false;  // root writes into a directory whatever its mode says
        const char* votes = "";      // the vote directory set, relative to the test's; "": the current one
    };
    const Row rows[] = {
        {"a read-only vote file", std::nullopt,
         [] {
             write_bytes("qm-is2.vot", earlier_vote);
             chmod("qm-is2.vot", 0444);
         },
         "Permission denied"},
        {"a full disk", 300, [] {}, "the disk is full"},
        {"a directory where the vote file goes", std::nullopt, [] { mkdir("qm-is2.vot", 0755); }, "Is a directory"},
        {"a directory the user cannot write", std::nullopt, [] { chmod(".", 0555); },
         "no new file can be made in its directory: Permission denied", true},
        {"a vote directory that is not there", std::nullopt, [] {}, "No such file or directory", false, "gone"},
    };
    struct Restore {
        ~Restore() { settings_install(Settings{}); }
    } restore;
    std::vector<int> keys;
    for (const char* answer : {"me", "yes, \x01 gladly", "10 \x9c"}) {
        for (const char* c = answer; *c; ++c) keys.push_back(static_cast<unsigned char>(*c));
        keys.push_back(key::enter);
    }
    keys.push_back(' ');
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        row.prepare();
        Settings chosen;
        ASSERT_TRUE(chosen.votes.assign(row.votes));
        settings_install(chosen);
        const Outcome outcome = run_form_in_child(row.size_limit, row.as_other_user, false, keys);
        chmod(".", 0700);
        const std::string place = *row.votes ? std::string(row.votes) : directory().string();
        ASSERT_TRUE(outcome.reported) << "the child did not report back";
        const std::size_t report_end = outcome.final_lines.find(".\r\n") + 3;
        ASSERT_TRUE(outcome.final_lines.starts_with("Runtime error ")) << outcome.final_lines;
        EXPECT_EQ(outcome.final_lines.substr(report_end),
                  "The vote could not be written to " + place + "/qm-is2.vot: " + row.why +
                      ".\r\nThe answers you typed:\r\n"
                      "handle: me\r\n"
                      "Would you pay for an ansi?: yes, \x01 gladly\r\n"
                      "If so how much?: 10 \x9c\r\n");
    }
}

}  // namespace
