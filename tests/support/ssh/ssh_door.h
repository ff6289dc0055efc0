// SPDX-License-Identifier: MIT
// An SSH door made for one test or benchmark run: the system's own sshd binary started on a free
// loopback port with its own configuration, host key, client key and pid file in a temporary
// directory, never the machine's sshd service. The door's Match block is the one in
// doc/sshd_config.example, with the paths of this build. The run must be root (only a root sshd
// gives a session its terminal); the sessions log in as an unprivileged user made for the purpose.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct SshDoorOptions {
    std::string sshd_example;  // doc/sshd_config.example
    std::string wrapper;       // the door's command, beside the reader it starts
    std::string issue;         // the article file the door serves
    std::vector<std::string> global_lines;  // more of sshd's settings before the Match block
    // The sessions' user and the door's spool, when the caller made them (as the example's
    // commands do); otherwise the door makes its user and a spool in its directory.
    std::string user;
    std::filesystem::path spool;
};


// The outcome of a command run to its end without a terminal.
struct SshRun {
    bool finished = false;  // false: the deadline passed and it was killed
    int status = -1;        // exit status, or 128 + the signal
    std::string out, err;
};

class SshDoor {
public:
    // Starts sshd and waits until it accepts connections. On failure `why_not` says why, for the
    // test's skip message, and the door is empty.
    static std::unique_ptr<SshDoor> start(const SshDoorOptions& options, std::string& why_not);
    ~SshDoor();  // stops sshd and removes the directory
    SshDoor(const SshDoor&) = delete;
    SshDoor& operator=(const SshDoor&) = delete;

    int port() const { return port_; }
    const std::string& user() const { return user_; }
    uid_t uid() const { return uid_; }
    // The door's vote spool, which the sessions' user may write.
    std::filesystem::path spool() const { return spool_; }
    // A directory of the run the sessions' user may write, for files that must not appear.
    const std::filesystem::path& directory() const { return directory_; }
    // The listening sshd; every session's processes descend from it.
    pid_t sshd_pid() const { return sshd_; }
    // sshd's log so far, for failure messages.
    std::string log() const;
    // The processes of this door's sessions still running: those of the sessions' user whose
    // command line names the door's directory (every reader of the door is given its spool there).
    std::vector<pid_t> session_processes() const;
    // Waits up to `deadline_ms` for every session process to end; true when none is left.
    bool sessions_end_within(int deadline_ms) const;


    // a command to run goes after them.
    std::vector<std::string> ssh_arguments(const std::vector<std::string>& options = {}) const;

private:
    SshDoor() = default;
    std::filesystem::path directory_;
    std::filesystem::path spool_;
    std::string user_;
    uid_t uid_ = 0;
    int port_ = 0;
    pid_t sshd_ = -1;
};

// Where the ssh client is.
constexpr const char* ssh_client = "/usr/bin/ssh";

// Runs `program` with `arguments`, no terminal, `input` on its standard input, and collects its
// output until it ends or `deadline` passes (then it is killed).
SshRun ssh_door_run(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
                    std::chrono::milliseconds deadline);

// Makes the system user `name` with useradd's `arguments` unless it is there, and waits until it
// is. Every run of the tests on this machine makes its users through here, one at a time: two
// useradds of one name at once both succeed, the second giving the user another uid, so that a
// run that looked the user up in between would give its files to a uid nobody has.
bool ssh_door_make_user(const std::string& name, const std::vector<std::string>& arguments, std::string& why_not);
// Runs `command` through /bin/sh while holding the same lock, for commands that make users.
SshRun ssh_door_run_making_users(const std::string& command);

// Where the package installs the door's command, as the example's ForceCommand names it.
inline constexpr std::string_view ssh_door_installed_wrapper = "/usr/libexec/quillmere/quillmere-serve";

// What is wrong with the example for a door, or empty: its "Match User read" block and a
// ForceCommand that execs the installed door command.
std::string ssh_door_example_problem(const std::string& sshd_example);
