// The reader behind a real OpenSSH server on loopback, configured by the example in doc/: whatever a
// client asks for (a command of its own, no terminal, a subsystem, forwarding of any kind, an
// environment of its choosing), it gets the reader on the door's issue or nothing, and when the
// reader ends the session ends. Skipped, with the reason, where sshd cannot be started.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "ssh_door.h"

namespace {

using namespace std::chrono_literals;

// The reader is built as this test is: with the leak checker under the address sanitizer.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool leak_checked_reader = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool leak_checked_reader = true;
#else
constexpr bool leak_checked_reader = false;
#endif
#else
constexpr bool leak_checked_reader = false;
#endif

// Logging in costs a key exchange and a fork in sshd; a loaded machine may take seconds.
constexpr auto session_deadline = 30s;

class SshDoorTest : public ::testing::Test {
protected:
    void SetUp() override {
        SshDoorOptions options;
        options.sshd_example = QUILLMERE_SOURCE_DIR "/doc/sshd_config.example";
        options.wrapper = QUILLMERE_WRAPPER;
        options.issue = QUILLMERE_ISSUE_DIR "/qm1.dat";
        // A broken example is the door's fault, never a reason to skip.
        ASSERT_EQ(ssh_door_example_problem(options.sshd_example), "") << options.sshd_example;
        std::string why_not;
        door_ = SshDoor::start(options, why_not);
        if (!door_) GTEST_SKIP() << "no SSH door for this run: " << why_not;
    }
    // A session that has ended leaves no reader behind. (A reader built with the leak checker may
    // hang in its check at exit after a hang-up; the door removes such leftovers itself.)
    void TearDown() override {
        if (door_ && !leak_checked_reader) {
            EXPECT_TRUE(door_->sessions_end_within(5000)) << "a reader outlived its session";
        }
    }

    // An ssh session in a pseudo-terminal, as a reader's terminal would run it.
    std::unique_ptr<PtyTerminal> session(const std::vector<std::string>& options, const std::vector<std::string>& command = {}) {
        PtyOptions pty;
        pty.program = ssh_client;
        pty.arguments = door_->ssh_arguments(options);
        pty.arguments.insert(pty.arguments.end(), command.begin(), command.end());
        pty.prompt = "$ ssh\r\n";
        return std::make_unique<PtyTerminal>(pty);
    }
    SshRun without_terminal(const std::vector<std::string>& options, const std::vector<std::string>& command = {},
                            const std::string& input = {}) {
        std::vector<std::string> arguments = door_->ssh_arguments(options);
        arguments.insert(arguments.end(), command.begin(), command.end());
        return ssh_door_run(ssh_client, arguments, input, session_deadline);
    }
    std::string planted() const { return (door_->directory() / "writable" / "planted").string(); }

    std::unique_ptr<SshDoor> door_;
};

// The main menu, then Esc to the closing screen and a key: the reader's ordinary end.
void read_and_leave(PtyTerminal& terminal, const std::string& log) {
    ASSERT_TRUE(terminal.wait_for_text(56, 9, "Quillmere Info!", session_deadline)) << terminal.screen_text() << log;
    terminal.send("\x1b");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.text(9, 56, 15) != "Quillmere Info!"; }, session_deadline));
    terminal.send(" ");
    const auto end = terminal.wait_exit(session_deadline);
    ASSERT_TRUE(end.has_value()) << "the session outlived the reader";
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 0);
}

TEST_F(SshDoorTest, EverySessionWithATerminalIsTheReaderWhateverTheClientAsks) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> command;
    };
    const std::string plant = "id > " + planted();
    const Row rows[] = {
        {"no command", {"-tt"}, {}},
        {"a command of the client's", {"-tt"}, {"sh", "-c", "'" + plant + "'"}},
        {"a shell asked for by name", {"-tt"}, {"/bin/sh", "-i"}},
        {"the reader's options from the client", {"-tt"}, {"--issue", "/etc/passwd", "--vote-spool", "/tmp"}},
        {"an environment that names other files", {"-tt", "-o", "SetEnv=QUILLMERE_ISSUE=/etc/passwd LC_ALL=/tmp/x LANG=../x"}, {}},
        {"a subsystem with a terminal", {"-tt", "-s"}, {"sftp"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto terminal = session(row.options, row.command);
        read_and_leave(*terminal, door_->log());
        EXPECT_FALSE(std::filesystem::exists(planted())) << "the client's command ran";
    }
}

TEST_F(SshDoorTest, TheReadersArticlesComeFromTheDoorsIssueAlone) {
    auto terminal = session({"-tt", "-o", "SetEnv=QUILLMERE_ISSUE=/etc/passwd"}, {"--issue", "/etc/passwd"});
    ASSERT_TRUE(terminal->wait_for_text(56, 9, "Quillmere Info!", session_deadline)) << terminal->screen_text();
    terminal->send("\r");  // Quillmere Info!
    ASSERT_TRUE(terminal->wait_until([&] { return terminal->screen_text().find("Editorial") != std::string::npos; },
                                     session_deadline)) << terminal->screen_text();
    terminal->send("\r");  // the editorial
    EXPECT_TRUE(terminal->wait_for_screen_text("tamBrel", session_deadline)) << terminal->screen_text();
}

// Through the menus to the poll, the three answers, and the key after the pause: the vote is
// delivered. `while_voting` runs with the reader on the form.
void vote_through(PtyTerminal& terminal, const std::string& handle, const std::function<void()>& while_voting = {}) {
    ASSERT_TRUE(terminal.wait_for_text(56, 9, "Quillmere Info!", session_deadline)) << terminal.screen_text();
    terminal.send("\x1bOB\x1bOB\x1bOB\r");
    ASSERT_TRUE(terminal.wait_for_text(56, 10, "Poll #1 Results", session_deadline)) << terminal.screen_text();
    terminal.send("\x1bOB\r");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.cursor() == std::pair{33, 15}; }, session_deadline));
    if (while_voting) while_voting();
    terminal.send(handle + "\ryes\r5\r");
    ASSERT_TRUE(terminal.wait_for_text(36, 20, "[pause]", session_deadline)) << terminal.screen_text();
    terminal.send(" ");
    ASSERT_TRUE(terminal.wait_for_text(56, 11, "    Poll #2    ", session_deadline)) << terminal.screen_text();
}

std::vector<std::string> votes_in(const std::filesystem::path& directory) {
    std::vector<std::string> votes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        std::ifstream in(entry.path(), std::ios::binary);
        votes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return votes;
}

// A vote through the door lands in the door's spool, whatever the client names for it; the
// reader is the session's leader, with no shell above it.
TEST_F(SshDoorTest, AVoteGoesIntoTheDoorsSpoolAlone) {
    const std::string elsewhere = (door_->directory() / "writable").string();
    auto terminal = session({"-tt", "-o", "SetEnv=QUILLMERE_VOTE_SPOOL=" + elsewhere + " QUILLMERE_VOTES=" + elsewhere},
                            {"--vote-spool", elsewhere, "--votes", elsewhere});
    vote_through(*terminal, "door", [&] {
        const std::vector<pid_t> processes = door_->session_processes();
        ASSERT_EQ(processes.size(), 1u) << "the reader alone, no shell or wrapper waiting for it";
        EXPECT_EQ(getsid(processes[0]), processes[0]) << "the reader leads its session";
    });
    const std::vector<std::string> votes = votes_in(door_->spool() / "new");
    ASSERT_EQ(votes.size(), 1u);
    EXPECT_NE(votes[0].find("\r\n=[handle: door\r\n=[Would you pay for an ansi?: yes\r\n=[If so how much?: 5\r\n"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "the client chose where a vote went";
}

// The example's own commands, as an administrator runs them, make a working door: the test takes
// them from its comments ("#   $ ..."), with names of this run's for the group, the users and
// /srv/quillmere, runs them as root, serves the example's Match block with sshd, votes through
// it, and exports the vote as an editor who is not the door's user.
TEST(SshDoorExampleTest, TheExamplesCommandsMakeADoorWhoseVotesAnEditorExports) {
    if (geteuid() != 0) GTEST_SKIP() << "the example's commands make users and groups, which needs root";
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-example-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;
    chmod(root.c_str(), 0755);
    const std::string run = std::to_string(getpid());
    const std::string group = "qm-ed-" + run, door_user = "qm-rd-" + run, editor = "qm-al-" + run;
    const std::string srv = (root / "srv" / "quillmere").string();
    struct Cleanup {
        std::filesystem::path root;
        std::string door_user, editor, group;
        ~Cleanup() {
            ssh_door_run_making_users("userdel -r " + door_user + " 2>/dev/null || true; userdel " + editor +
                                      " 2>/dev/null || true; groupdel " + group + " 2>/dev/null || true");
            std::error_code error;
            std::filesystem::remove_all(root, error);
        }
    } cleanup{root, door_user, editor, group};

    std::string why_not;
    ASSERT_TRUE(ssh_door_make_user(editor, {"--system", "--no-create-home", "--home-dir", "/", "--shell", "/bin/sh"}, why_not))
        << why_not;
    std::ifstream example(QUILLMERE_SOURCE_DIR "/doc/sshd_config.example");
    std::string commands;
    for (std::string line; std::getline(example, line);) {
        if (!line.starts_with("#   $ ")) continue;
        std::istringstream words(line.substr(6));
        std::string command;
        for (std::string word; words >> word;) {
            if (word == "editors") word = group;
            else if (word == "read") word = door_user;
            else if (word == "alice") word = editor;
            else if (word == "qm1.dat") word = QUILLMERE_ISSUE_DIR "/qm1.dat";
            else if (word.starts_with("/srv/quillmere")) word = srv + word.substr(14);
            command += (command.empty() ? "" : " ") + word;
        }
        commands += command + "\n";
    }
    ASSERT_NE(commands.find("groupadd"), std::string::npos) << commands;
    const SshRun made = ssh_door_run_making_users(commands);
    ASSERT_TRUE(made.finished && made.status == 0) << commands << made.out << made.err;

    SshDoorOptions options;
    options.sshd_example = QUILLMERE_SOURCE_DIR "/doc/sshd_config.example";
    options.wrapper = QUILLMERE_WRAPPER;
    options.issue = srv + "/qm1.dat";
    options.user = door_user;
    options.spool = srv + "/votes";
    auto door = SshDoor::start(options, why_not);
    if (!door) GTEST_SKIP() << "no SSH door for this run: " << why_not;
    {
        PtyOptions pty;
        pty.program = ssh_client;
        pty.arguments = door->ssh_arguments({"-tt"});
        pty.prompt = "$ ssh\r\n";
        PtyTerminal terminal(pty);
        vote_through(terminal, "example");
        terminal.send("\x1b\x1b\x1b");
    }

    const SshRun exported = ssh_door_run("/usr/sbin/runuser", {"-u", editor, "--", QUILLMERE_VOTES_TOOL, srv + "/votes", "--take"},
                                         "", session_deadline);
    ASSERT_TRUE(exported.finished);
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(exported.out.find(",example,yes,5\r\n"), std::string::npos) << exported.out << exported.err;
    EXPECT_TRUE(votes_in(srv + "/votes/new").empty()) << "the editor took the vote";
    EXPECT_EQ(votes_in(srv + "/votes/cur").size(), 1u);
}

TEST_F(SshDoorTest, NoTerminalNoReaderAndNothingElse) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> command;
        std::string input;
        bool says_why;  // sshd passes no error output of a subsystem on
    };
    const Row rows[] = {
        {"no terminal, no command", {"-T"}, {}, "ls\n", true},
        {"no terminal, a command", {"-T"}, {"sh", "-c", "'id > " + planted() + "; id'"}, "", true},
        {"a subsystem", {"-T", "-s"}, {"sftp"}, std::string("\0\0\0\x05\x01\0\0\0\x03", 9), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SshRun run = without_terminal(row.options, row.command, row.input);
        ASSERT_TRUE(run.finished) << "the session did not end";
        EXPECT_EQ(run.status, 1) << run.err << door_->log();
        EXPECT_EQ(run.out, "") << "nothing but the refusal comes back";
        if (row.says_why) {
            EXPECT_NE(run.err.find("Quillmere needs a terminal"), std::string::npos) << run.err;
        }
        EXPECT_FALSE(std::filesystem::exists(planted())) << "the client's command ran";
    }
}

// Connects to a loopback port until it accepts, then reads what comes: empty when the link was
// closed without a byte.
std::string first_bytes_at(int port, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            poll(nullptr, 0, 20);
            continue;
        }
        std::string bytes;
        pollfd ready{fd, POLLIN, 0};
        char buffer[64];
        ssize_t n = 0;
        while (poll(&ready, 1, 10000) == 1 && (n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
        close(fd);
        return bytes;
    }
    return "no connection";
}

TEST_F(SshDoorTest, NoForwardingOfAnyKind) {
    const std::string target = "127.0.0.1:" + std::to_string(door_->port());
    struct Row {
        const char* name;
        std::vector<std::string> options;
        const char* refusal;  // in ssh's messages
    };
    const Row rows[] = {
        {"a remote port forward", {"-N", "-o", "ExitOnForwardFailure=yes", "-R", "0:" + target}, "forwarding failed"},
        {"a connection through the door (what -L and -D ask for)", {"-W", target}, "forwarding failed"},
        {"a Unix socket on the door's side", {"-N", "-o", "ExitOnForwardFailure=yes", "-R", planted() + ":" + target},
         "forwarding failed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SshRun run = without_terminal(row.options);
        ASSERT_TRUE(run.finished) << "the session did not end";
        EXPECT_EQ(run.status, 255) << run.err;
        EXPECT_EQ(run.out.find("SSH-"), std::string::npos) << "sshd's greeting came through";
        EXPECT_NE(run.err.find(row.refusal), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(planted())) << "the door made a socket";
    }

    // A local forward with no session: the client listens, but the door opens nothing behind it.
    const int local = [] {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return static_cast<int>(ntohs(address.sin_port));
    }();
    auto forward = session({"-N", "-L", "127.0.0.1:" + std::to_string(local) + ":" + target});
    EXPECT_EQ(first_bytes_at(local, session_deadline), "") << "the door forwarded a connection";
}

TEST_F(SshDoorTest, SuspendingDoesNothingAndABreakEndsTheSession) {
    auto terminal = session({"-tt"});
    ASSERT_TRUE(terminal->wait_for_text(56, 9, "Quillmere Info!", session_deadline)) << terminal->screen_text();
    terminal->send("\x1a");  // Ctrl-Z: nobody could resume a stopped reader, so it must not stop
    terminal->send("\x1bOB");
    ASSERT_TRUE(terminal->wait_until([&] { return terminal->cell(56, 10).bg != terminal->cell(56, 9).bg; }, session_deadline))
        << "the reader answered no key after Ctrl-Z\n" << terminal->screen_text();
    EXPECT_TRUE(terminal->modes().alternate_screen);
    EXPECT_EQ(terminal->text(9, 56, 15), "Quillmere Info!") << terminal->screen_text();
    terminal->send("\x03");
    const auto end = terminal->wait_exit(session_deadline);
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 255);
}

}  // namespace
