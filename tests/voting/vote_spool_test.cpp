// SPDX-License-Identifier: MIT
// Delivery into the vote spool: the subdirectories made with the spool's own mode, each vote whole
// in new/ under a name of its own with the vote file's bytes, nothing left in tmp/, and every
// failure ending with the run-time error report and no vote half delivered. Failures that need a
// file-size limit or another user run in a child process, so that they stay there.
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "expected_vote_file.h"
#include "vote_directory.h"
#include "base/pc_keys.h"
#include "base/settings.h"
#include "voting/vote_file.h"
#include "voting/vote_form.h"
#include "voting/vote_spool.h"

namespace {

// Delivers composed votes into a directory named "spool" inside the test's own directory, then
// looks at the names, bytes, modes and groups found there. Deliveries go through run, so a failed
// one shows as ended() with its exit status and final lines instead of stopping the test program.
// Tests that give up root or set a file-size limit fork first, because those changes cannot be
// taken back; the child hands its result over by exit status or a pipe, and the parent inspects
// the spool after the child is gone. This number serves as both the user and the group of such a
// child.
constexpr uid_t nobody = 65534;

class VoteSpoolTest : public VoteDirectoryTest {
protected:
    void SetUp() override {
        VoteDirectoryTest::SetUp();
        // The voter is remembered across deliveries in one process, which is how a later vote
        // replaces an earlier one. Forgetting it here makes each test, and each table row that
        // calls SetUp, a new voter.
        vote_spool_forget_voter();
    }
    // Only the handle varies, so votes in one test can be told apart by it; the other answers are
    // fixed at "yes" and "5". The returned string copies the composed bytes, so the local buffer
    // may go.
    static std::string vote_bytes(const std::string& handle) {
        VoteFileBytes bytes;
        const std::size_t size = vote_file_compose(bytes, handle, "yes", "5");
        return std::string(bytes.data(), size);
    }
    // Delivers `bytes` into "spool" under the scripted device; true when the program did not end.
    bool deliver(const std::string& bytes) {
        run([&] { vote_spool_deliver("spool", bytes.data(), bytes.size()); });
        return !ended();
    }
    // The iterator throws if the subdirectory does not exist, so a call also demands that it was
    // made. The set makes comparisons independent of the order in which the directory lists its
    // names.
    std::set<std::string> names_in(const std::string& sub) const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory() / "spool" / sub))
            names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(VoteSpoolTest, MakesTheSubdirectoriesWithTheSpoolsModeAndDeliversTheVoteWhole) {
    struct Row {
        const char* name;
        unsigned spool_mode;
        // The spool's mode without its execute and setgid bits: 0750 gives 0640, and 02770 gives
        // 0660.
        unsigned file_mode;
    };
    const Row rows[] = {
        {"a spool for its owner alone", 0700, 0600},
        {"a spool the editors' group reads", 0750, 0640},
        {"a spool the group shares, new entries in its group", 02770, 0660},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        ASSERT_EQ(mkdir("spool", 0700), 0);
        // The mode passed to mkdir is cut by the umask, so chmod sets the exact bits, the setgid
        // bit included.
        ASSERT_EQ(chmod("spool", row.spool_mode), 0);
        // With this umask a plain mkdir of 0750 would come out as 0700, so the mode checks below
        // fail unless the delivery sets the modes itself.
        const mode_t saved = umask(077);  // the spool's own mode wins over the umask
        const std::string vote = vote_bytes("me");
        const bool delivered = deliver(vote);
        // Restored before the assertion, which returns from the test on failure and would leave
        // the narrow umask to later tests.
        umask(saved);
        ASSERT_TRUE(delivered) << final_lines();
        for (const char* sub : {"tmp", "new", "cur"}) {
            SCOPED_TRACE(sub);
            EXPECT_EQ(mode_of(std::string("spool/") + sub), row.spool_mode);
        }
        EXPECT_TRUE(names_in("tmp").empty());
        EXPECT_TRUE(names_in("cur").empty());
        const std::set<std::string> fresh = names_in("new");
        // Has to stop the test when it fails, since the next line dereferences begin(), which an
        // empty set does not allow.
        ASSERT_EQ(fresh.size(), 1u);
        const std::string path = "spool/new/" + *fresh.begin();
        EXPECT_EQ(read_bytes(path), expected_file("me", "yes", "5"));
        EXPECT_EQ(mode_of(path), row.file_mode);
    }
}

TEST_F(VoteSpoolTest, EachRunIsOneVoterWhoseLaterVoteReplacesTheEarlierAndTheSubdirectoriesStay) {
    ASSERT_EQ(mkdir("spool", 0755), 0);
    // Their 0700 differs from the spool's 0755 on purpose: the check at the end shows that
    // subdirectories already there keep their own mode.
    for (const char* sub : {"spool/tmp", "spool/new", "spool/cur"}) ASSERT_EQ(mkdir(sub, 0700), 0);
    write_bytes("spool/cur/an-exported-vote", vote_bytes("earlier"));
    for (const std::string handle : {"first", "second", "third"}) ASSERT_TRUE(deliver(vote_bytes(handle))) << final_lines();
    const std::set<std::string> one_run = names_in("new");
    ASSERT_EQ(one_run.size(), 1u) << "one run adds one vote";
    // Three deliveries by one voter leave a single file, and it holds the last of them.
    EXPECT_EQ(read_bytes("spool/new/" + *one_run.begin()), vote_bytes("third"));

    vote_spool_forget_voter();  // another run
    ASSERT_TRUE(deliver(vote_bytes("other"))) << final_lines();
    const std::set<std::string> fresh = names_in("new");
    ASSERT_EQ(fresh.size(), 2u);
    // The names decide the order in which the files are listed, so the contents are compared as a
    // multiset, which would also show the same vote delivered twice.
    std::multiset<std::string> delivered;
    for (const std::string& name : fresh) delivered.insert(read_bytes("spool/new/" + name));
    EXPECT_EQ(delivered, (std::multiset<std::string>{vote_bytes("third"), vote_bytes("other")}));
    EXPECT_EQ(names_in("cur"), std::set<std::string>{"an-exported-vote"});
    EXPECT_TRUE(names_in("tmp").empty());
    EXPECT_EQ(mode_of("spool/new"), 0700u);
}

// The door's case: the spool belongs to the door user and the editors' group, setgid, and the
// deliverer is not in that group. What it makes keeps the group, so the editors can read the votes.
TEST_F(VoteSpoolTest, ADelivererOutsideTheSpoolsGroupKeepsItsGroupAndSetgidBit) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can deliver as a user outside the spool's group";
    constexpr gid_t editors = 4242;  // a group nobody is not in
    ASSERT_EQ(mkdir("spool", 0700), 0);
    ASSERT_EQ(chown("spool", nobody, editors), 0);
    // Set after chown, since changing the owner may clear the setgid bit.
    ASSERT_EQ(chmod("spool", 02770), 0);
    // The child runs as another user and can reach the spool only if it may pass through the
    // test's directory.
    chmod(".", 0755);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. Emptying the supplementary groups keeps the child from holding the editors'
        // group through root's list.
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
        // This umask would take the group's write bit away, turning 02770 into 02750 and 0660 into
        // 0640, and the parent checks for the full modes.
        umask(022);
        const std::string vote = vote_bytes("door");
        run([&] { vote_spool_deliver("spool", vote.data(), vote.size()); });
        // _exit leaves without running the test program's own exit handlers a second time in the
        // child. Status 2 means that the change of user failed, 3 that the delivery ended the
        // program.
        _exit(ended() ? 3 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the delivery failed";
    struct stat made {};
    for (const char* sub : {"spool/tmp", "spool/new", "spool/cur"}) {
        SCOPED_TRACE(sub);
        ASSERT_EQ(stat(sub, &made), 0);
        // On Linux a chmod by an unprivileged process outside the directory's group drops the
        // setgid bit, so this one has to survive from what mkdir inherits from the spool.
        EXPECT_EQ(made.st_mode & 07777, 02770u);
        EXPECT_EQ(made.st_gid, editors);
    }
    const std::set<std::string> fresh = names_in("new");
    ASSERT_EQ(fresh.size(), 1u);
    ASSERT_EQ(stat(("spool/new/" + *fresh.begin()).c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0660u);
    EXPECT_EQ(made.st_gid, editors);
}

// A delivery that would leave less than the reserve free is refused before anything is written.
TEST_F(VoteSpoolTest, ADeliveryThatWouldBreakTheReserveIsTheFullDiskReport) {
    ASSERT_EQ(mkdir("spool", 0700), 0);
    Settings chosen;
    ASSERT_TRUE(chosen.vote_reserve.assign("90"));  // more than this machine's disk has free, surely
    settings_install(chosen);
    const bool delivered = deliver(vote_bytes("me"));
    // The default settings go back before any assertion can leave the test, so the large reserve
    // does not reach later tests.
    settings_install(Settings{});
    struct statvfs room {};
    ASSERT_EQ(statvfs(".", &room), 0);
    // Integer form of "more than 90% free": with 1000 blocks, 901 available gives 9010 > 9000 and
    // the test is skipped, because there the reserve would not be broken.
    if (room.f_bavail * 10 > room.f_blocks * 9) GTEST_SKIP() << "the disk here is more than 90% free";
    ASSERT_FALSE(delivered);
    EXPECT_EQ(exit_status(), 101);
    EXPECT_TRUE(final_lines().starts_with("Runtime error 101 at 0003:0020.\r\n")) << final_lines();
    // The refusal comes after the subdirectories are made: names_in would throw if tmp/ or new/
    // were missing.
    EXPECT_TRUE(names_in("tmp").empty());
    EXPECT_TRUE(names_in("new").empty());
}

// A reader given a spool: the form's vote goes there, and no vote file is written or replaced.
TEST_F(VoteSpoolTest, TheFormDeliversIntoTheSpoolTheSettingsName) {
    ASSERT_EQ(mkdir("spool", 0700), 0);
    // Lies in the test's directory under the vote file's usual name, to show afterwards that a
    // delivery to the spool leaves it alone.
    write_bytes("qm-is2.vot", "an earlier vote\r\n");
    Settings chosen;
    ASSERT_TRUE(chosen.vote_spool.assign((directory() / "spool").string()));
    settings_install(chosen);
    scripted_keys({'m', 'e', key::enter, 'n', 'o', key::enter, '0', key::enter, ' '});
    run(vote_form);
    settings_install(Settings{});
    ASSERT_FALSE(ended()) << final_lines();
    const std::set<std::string> fresh = names_in("new");
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(read_bytes("spool/new/" + *fresh.begin()), expected_file("me", "no", "0"));
    EXPECT_EQ(read_bytes("qm-is2.vot"), "an earlier vote\r\n");
    EXPECT_EQ(entries(), (std::set<std::string>{"qm-is2.vot", "spool"}));
}

struct Outcome {
    bool reported = false;
    int status = -1;
    std::string final_lines;
};

TEST_F(VoteSpoolTest, FailuresEndWithTheReportAndDeliverNothing) {
    const bool root = geteuid() == 0;
    struct Row {
        const char* name;
        bool needs_root;  // to run as another user
        std::optional<rlim_t> size_limit;
        // Runs in the parent after SetUp and before the fork, so what it makes belongs to the user
        // running the tests and not to the child's user.
        void (*prepare)();
        const char* report;
        int status;
        const char* why;
    };
    // The statuses 2, 20 and 13 equal Linux's ENOENT, ENOTDIR and EACCES, while a full disk is
    // 101. A composed vote is longer than 300 bytes, so that limit cuts it part way, and a limit
    // of 0 refuses its first byte.
    const Row rows[] = {
        {"no spool directory", false, std::nullopt, [] {}, "Runtime error 002 at 0003:0010.\r\n", 2,
         "No such file or directory"},
        {"a file where the spool should be", false, std::nullopt, [] { write_bytes("spool", "x"); },
         "Runtime error 020 at 0003:0010.\r\n", 20, "Not a directory"},
        {"a spool the reader may not write, its subdirectories missing", true, std::nullopt,
         [] { mkdir("spool", 0755); }, "Runtime error 013 at 0003:0010.\r\n", 13, "Permission denied"},
        {"a tmp/ the reader may not write", true, std::nullopt,
         [] {
             mkdir("spool", 0777);
             mkdir("spool/tmp", 0755);
             mkdir("spool/new", 0777);
             mkdir("spool/cur", 0777);
         },
         "Runtime error 013 at 0003:0020.\r\n", 13, "Permission denied"},
        {"a full disk half way through the vote", false, 300, [] { mkdir("spool", 0777); },
         "Runtime error 101 at 0003:0030.\r\n", 101, "the disk is full"},
        {"a full disk before the first byte", false, 0, [] { mkdir("spool", 0777); },
         "Runtime error 101 at 0003:0030.\r\n", 101, "the disk is full"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needs_root && !root) continue;  // only root can become a user the spool refuses
        SetUp();
        row.prepare();
        // The other user reaches the spool through the test's directory.
        chmod(".", 0755);

        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipe_ends[0]);
            if (row.needs_root && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(2);
            if (row.size_limit) {
                // By default this signal kills a process that writes past its file-size limit.
                // Ignored, it lets the write fail with an error, which the delivery can then
                // report.
                signal(SIGXFSZ, SIG_IGN);
                // The limit applies to regular files only, so the child's message still passes
                // through the pipe.
                const rlimit limit{*row.size_limit, *row.size_limit};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
            }
            const std::string vote = vote_bytes("me");
            run([&] { vote_spool_deliver("spool", vote.data(), vote.size()); });
            // Status, bar, report: a full disk sends "101|Runtime error 101 ...", and a delivery
            // that did not end the program sends -1 as its status.
            const std::string message = (ended() ? std::to_string(exit_status()) : std::string("-1")) + "|" + final_lines();
            const ssize_t sent = write(pipe_ends[1], message.data(), message.size());
            _exit(sent == static_cast<ssize_t>(message.size()) ? 0 : 4);
        }
        // The parent must close its copy of the write end, or the read loop below would never see
        // the end of the pipe.
        close(pipe_ends[1]);
        std::string message;
        char buffer[256];
        for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
        close(pipe_ends[0]);
        int child_status = 0;
        // Waiting comes after the pipe is drained, so a child with a long message cannot block on
        // a full pipe while the parent waits for it.
        waitpid(child, &child_status, 0);
        ASSERT_TRUE(WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0) << "the child did not report back";
        // The first bar ends the status, which is a number, so a bar later in the report would do
        // no harm.
        const std::size_t bar = message.find('|');
        ASSERT_NE(bar, std::string::npos);
        EXPECT_EQ(std::stoi(message.substr(0, bar)), row.status);
        const std::string final_lines = message.substr(bar + 1);
        ASSERT_TRUE(final_lines.starts_with(row.report)) << final_lines;
        std::error_code gone;
        // With no spool there is nothing to resolve, so gone is set and the report is expected to
        // show the path as given, "spool"; otherwise it shows the resolved absolute path.
        const std::filesystem::path spool = std::filesystem::canonical(directory() / "spool", gone);
        EXPECT_EQ(final_lines.substr(std::string_view(row.report).size()),
                  "The vote could not be delivered into " + (gone ? std::string("spool") : spool.string()) + ": " +
                      row.why + ".\r\nThe answers you typed:\r\nhandle: me\r\nWould you pay for an ansi?: yes\r\n"
                      "If so how much?: 5\r\n");

        std::error_code error;
        for (const char* sub : {"tmp", "new"}) {
            SCOPED_TRACE(sub);
            // Several rows fail before the subdirectories exist, and names_in would throw on a
            // missing one.
            if (!std::filesystem::is_directory(directory() / "spool" / sub, error)) continue;
            EXPECT_TRUE(names_in(sub).empty()) << "no vote, whole or cut, is left in the spool";
        }
    }
}

}  // namespace
