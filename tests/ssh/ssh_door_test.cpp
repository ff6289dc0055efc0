// SPDX-License-Identifier: MIT
// The reader behind a real OpenSSH server on loopback, configured by the example in doc/: whatever a
// client asks for (a command of its own, no terminal, a subsystem, forwarding of any kind, an
// environment of its choosing), it gets the reader on the door's issue or nothing, and when the
// reader ends the session ends. Skipped, with the reason, where sshd cannot be started.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "formats/vote_bytes.h"
#include "lighttpd_server.h"
#include "loopback.h"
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

// The names an example's commands use, and this run's in their place.
struct ExampleNames {
    std::string group, door_user, editor, srv;
    std::string word(const std::string& word) const {
        // A word of setfacl's ("user:read:rwx") names its user between colons.
        std::string out;
        std::size_t from = 0;
        for (std::size_t colon = word.find(':'); ; colon = word.find(':', from)) {
            std::string piece = word.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
            if (piece == "editors") piece = group;
            else if (piece == "read") piece = door_user;
            else if (piece == "alice") piece = editor;
            else if (piece == "qm1.dat") piece = QUILLMERE_ISSUE_DIR "/qm1.dat";
            else if (piece.starts_with("/srv/quillmere")) piece = srv + piece.substr(14);
            out += piece;
            if (colon == std::string::npos) break;
            out += ':';
            from = colon + 1;
        }
        return out;
    }
};

// The commands an example gives an administrator ("#   $ ..." in its comments), with this run's
// names, as one script for /bin/sh. Those that install packages are checked instead (the machine
// has what scripts/setup installs; `missing` names what it lacks), and those that enable the web
// server's site and reload it are the test's own server, which includes the example itself.
std::string example_commands(const std::string& path, const ExampleNames& names, std::string& missing) {
    std::ifstream example(path);
    std::string commands;
    for (std::string line; std::getline(example, line);) {
        if (!line.starts_with("#   $ ")) continue;
        std::istringstream words(line.substr(6));
        std::vector<std::string> command;
        for (std::string word; words >> word;) command.push_back(names.word(word));
        if (command.size() > 2 && command[0] == "apt-get" && command[1] == "install") {
            for (std::size_t i = 2; i < command.size(); ++i) {
                const SshRun installed = ssh_door_run("/usr/bin/dpkg-query", {"-W", "-f=${Status}", command[i]}, "", session_deadline);
                if (installed.out.find("install ok installed") == std::string::npos) missing += " " + command[i];
            }
            continue;
        }
        if (command[0] == "lighttpd-enable-mod" || command[0] == "a2enmod" || command[0] == "systemctl") continue;
        std::string joined;
        for (const std::string& word : command) joined += (joined.empty() ? "" : " ") + word;
        commands += joined + "\n";
    }
    return commands;
}

// Whether `user` is in `group`, as its own group or among the group's members.
bool in_group(const std::string& user, const std::string& group) {
    const passwd* account = getpwnam(user.c_str());
    const struct group* entry = getgrnam(group.c_str());
    if (!account || !entry) return false;
    if (account->pw_gid == entry->gr_gid) return true;
    for (char** member = entry->gr_mem; *member; ++member)
        if (user == *member) return true;
    return false;
}

// One run of the examples: in which order the door and the web deliver first, and whether the web
// endpoint is set up only once the door's vote has made tmp/, new/ and cur/.
struct OneSpoolCase {
    const char* name;
    bool web_first;
    bool web_set_up_later;
};

void PrintTo(const OneSpoolCase& scenario, std::ostream* out) { *out << scenario.name; }

class SshDoorExampleTest : public ::testing::TestWithParam<OneSpoolCase> {};

// The examples' own commands, as an administrator runs them, make one spool for the door and the
// web: the test takes them from the comments of doc/sshd_config.example and of the lighttpd
// endpoint's example, with names of this run's for the group, the users and /srv/quillmere, runs
// them as root, serves the door's Match block with sshd and the endpoint with lighttpd as
// www-data, votes once through each, and exports both votes with --take as an editor who is
// neither root nor either deliverer; neither deliverer is in the editors' group. The endpoint's
// other examples must give the same commands.
TEST_P(SshDoorExampleTest, TheExamplesCommandsMakeOneSpoolWhoseVotesFromTheDoorAndTheWebAnEditorTakes) {
    const OneSpoolCase& scenario = GetParam();
    if (geteuid() != 0) GTEST_SKIP() << "the examples' commands make users and groups, which needs root";
    uid_t web_uid = 0;
    gid_t web_gid = 0;
    std::string why_not;
    if (!lighttpd_user(web_uid, web_gid, why_not)) GTEST_SKIP() << why_not;
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-example-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;
    chmod(root.c_str(), 0755);
    const std::string run = std::to_string(getpid());
    const ExampleNames names{"qm-ed-" + run, "qm-rd-" + run, "qm-al-" + run, (root / "srv" / "quillmere").string()};
    const std::string spool = names.srv + "/votes";
    struct Cleanup {
        std::filesystem::path root;
        ExampleNames names;
        ~Cleanup() {
            ssh_door_run_making_users("userdel -r " + names.door_user + " 2>/dev/null || true; userdel " + names.editor +
                                      " 2>/dev/null || true; groupdel " + names.group + " 2>/dev/null || true");
            std::error_code error;
            std::filesystem::remove_all(root, error);
        }
    } cleanup{root, names};

    ASSERT_TRUE(ssh_door_make_user(names.editor, {"--system", "--no-create-home", "--home-dir", "/", "--shell", "/bin/sh"},
                                   why_not))
        << why_not;
    std::string missing;
    const std::string door_commands = example_commands(QUILLMERE_SOURCE_DIR "/doc/sshd_config.example", names, missing);
    const std::string web_commands = example_commands(QUILLMERE_SOURCE_DIR "/doc/lighttpd-vote.conf", names, missing);
    if (!missing.empty()) GTEST_SKIP() << "the examples need Debian's" << missing << " (scripts/setup installs it)";
    ASSERT_NE(door_commands.find("groupadd"), std::string::npos) << door_commands;
    ASSERT_NE(web_commands.find(spool), std::string::npos) << "the endpoint's example makes no spool of the door's\n"
                                                           << web_commands;
    // The endpoint's other examples make the same spool with the same commands.
    for (const char* other : {"lighttpd-vote-fastcgi.conf", "nginx-vote.conf", "apache-vote.conf"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(example_commands(std::string(QUILLMERE_SOURCE_DIR "/doc/") + other, names, missing), web_commands);
    }
    auto set_up = [](const std::string& commands) {
        const SshRun made = ssh_door_run_making_users(commands);
        ASSERT_TRUE(made.finished && made.status == 0) << commands << made.out << made.err;
    };
    set_up(door_commands);
    if (!scenario.web_set_up_later) set_up(web_commands);
    EXPECT_FALSE(in_group(names.door_user, names.group)) << "the door's user is one of the editors";
    EXPECT_FALSE(in_group("www-data", names.group)) << "the web server's user is one of the editors";
    ASSERT_TRUE(in_group(names.editor, names.group));

    SshDoorOptions options;
    options.sshd_example = QUILLMERE_SOURCE_DIR "/doc/sshd_config.example";
    ASSERT_EQ(ssh_door_example_problem(options.sshd_example), "") << options.sshd_example;
    options.wrapper = QUILLMERE_WRAPPER;
    options.issue = names.srv + "/qm1.dat";
    options.user = names.door_user;
    options.spool = spool;
    auto door = SshDoor::start(options, why_not);
    if (!door) GTEST_SKIP() << "no SSH door for this run: " << why_not;
    std::filesystem::create_directory(root / "site");
    std::unique_ptr<LighttpdServer> web;
    auto vote_through_the_door = [&] {
        PtyOptions pty;
        pty.program = ssh_client;
        pty.arguments = door->ssh_arguments({"-tt"});
        pty.prompt = "$ ssh\r\n";
        PtyTerminal terminal(pty);
        vote_through(terminal, "door");
        terminal.send("\x1b\x1b\x1b");
    };
    auto vote_through_the_web = [&] {
        if (scenario.web_set_up_later) set_up(web_commands);
        web = LighttpdServer::start({QUILLMERE_SOURCE_DIR "/doc/lighttpd-vote.conf", QUILLMERE_VOTE_CGI, spool, root / "site"},
                                    why_not);
        ASSERT_TRUE(web) << why_not;
        VoteFileBytes bytes;
        const std::string vote(bytes.data(), vote_file_compose(bytes, "web", "yes", "5"));
        const HttpReply sent = http_exchange(web->port(), http_post_request("/vote", vote, "application/octet-stream"));
        EXPECT_EQ(sent.status, 201) << sent.head << sent.body << web->error_log();
    };
    if (scenario.web_first) {
        vote_through_the_web();
        vote_through_the_door();
    } else {
        vote_through_the_door();
        vote_through_the_web();
    }
    ASSERT_EQ(votes_in(spool + "/new").size(), 2u) << "both votes in the one spool";
    // Each vote is its deliverer's and the editors': the other deliverer can neither read nor
    // change it.
    const uid_t door_uid = getpwnam(names.door_user.c_str())->pw_uid;
    for (const auto& entry : std::filesystem::directory_iterator(spool + "/new")) {
        struct stat vote {};
        ASSERT_EQ(stat(entry.path().c_str(), &vote), 0);
        EXPECT_TRUE(vote.st_uid == door_uid || vote.st_uid == web_uid) << entry.path();
        const std::string other = vote.st_uid == door_uid ? std::string("www-data") : names.door_user;
        SCOPED_TRACE(other + " opening " + entry.path().string());
        for (const char* open_as : {"cat \"$0\"", ": >> \"$0\""}) {
            const SshRun opened = ssh_door_run("/usr/sbin/runuser", {"-u", other, "--", "/bin/sh", "-c", open_as, entry.path().string()},
                                               "", session_deadline);
            EXPECT_TRUE(opened.finished && opened.status != 0) << open_as << ": " << opened.out;
        }
    }

    // What a killed delivery left in tmp/ three days ago, which --take removes.
    const std::string leftover = spool + "/tmp/leftover";
    std::ofstream(leftover) << "half a vote";
    ASSERT_EQ(chown(leftover.c_str(), web_uid, web_gid), 0);
    const timespec old[2] = {{time(nullptr) - 3 * 86400, 0}, {time(nullptr) - 3 * 86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, leftover.c_str(), old, 0), 0);

    const SshRun exported = ssh_door_run("/usr/sbin/runuser", {"-u", names.editor, "--", QUILLMERE_VOTES_TOOL, spool, "--take"},
                                         "", session_deadline);
    ASSERT_TRUE(exported.finished);
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(exported.out.find(",door,yes,5\r\n"), std::string::npos) << exported.out << exported.err;
    EXPECT_NE(exported.out.find(",web,yes,5\r\n"), std::string::npos) << exported.out << exported.err;
    EXPECT_TRUE(votes_in(spool + "/new").empty()) << "the editor took the votes";
    EXPECT_EQ(votes_in(spool + "/cur").size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(leftover)) << "the leftover in tmp/ stayed\n" << exported.err;
    struct stat lock {};
    ASSERT_EQ(stat((spool + "/export.lock").c_str(), &lock), 0) << "--take held no lock file";
    EXPECT_EQ(lock.st_uid, getpwnam(names.editor.c_str())->pw_uid);
}

INSTANTIATE_TEST_SUITE_P(
    Deliveries, SshDoorExampleTest,
    ::testing::Values(OneSpoolCase{"DoorFirst", false, false}, OneSpoolCase{"WebFirst", true, false},
                      OneSpoolCase{"WebSetUpAfterTheDoorsFirstVote", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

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
        const int fd = loopback_connect(port);
        if (fd < 0) {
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
