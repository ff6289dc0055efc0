// SPDX-License-Identifier: MIT
// The SSH door of a run. Everything sshd reads lives in the run's directory, so the door touches no
// file of the machine's own sshd; the things outside are the unprivileged user the sessions log in
// as, made once and reused by later runs, and sshd's empty privilege separation directory.
#include "ssh_door.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "loopback.h"

namespace {

// Absolute paths, because execv and execl do not search PATH and sshd insists on being started by
// its full path.
constexpr const char* sshd_binary = "/usr/sbin/sshd";
constexpr const char* keygen_binary = "/usr/bin/ssh-keygen";
constexpr const char* useradd_binary = "/usr/sbin/useradd";
// The sessions' user when the run is root.
constexpr const char* door_user = "quillmere-door";

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Whether sshd greets on the port.
bool greets(int port) {
    // Accepting a connection is not enough: the first four bytes must be "SSH-", and they get two
    // seconds to arrive.
    const int fd = loopback_connect(port);
    if (fd < 0) return false;
    pollfd ready{fd, POLLIN, 0};
    char banner[4] = {};
    const bool ok = poll(&ready, 1, 2000) == 1 && read(fd, banner, sizeof banner) == 4 && std::string(banner, 4) == "SSH-";
    close(fd);
    return ok;
}

// The example's settings (its global lines and its Match block, without the comments), with this
// run's user and paths. Keys stand in for the example's way in: the first value of a setting
// wins, so the line goes right after the Match.
std::string door_block(const SshDoorOptions& options, const std::string& user, const std::string& spool) {
    std::istringstream example(loopback_read_file(options.sshd_example));
    // The leading newline lets the patterns below that start with "\n" match the first kept line
    // too.
    std::string block = "\n";
    for (std::string line; std::getline(example, line);)
        if (!line.empty() && line[0] != '#') block += line + "\n";
    auto replace = [&](const std::string& from, const std::string& to) {
        // The search goes on after the inserted text, so a replacement that contains `from` itself
        // is not replaced again without end.
        for (std::size_t at = block.find(from); at != std::string::npos; at = block.find(from, at + to.size()))
            block.replace(at, from.size(), to);
    };
    replace("\nMatch User read\n", "\nMatch User " + user + "\n    PubkeyAuthentication yes\n");
    // The spaces on both sides limit the match to the wrapper as a whole word of the command.
    replace(" " + std::string(ssh_door_installed_wrapper) + " ", " " + options.wrapper + " ");
    replace("/srv/quillmere/qm1.dat", options.issue);
    replace("/srv/quillmere/votes", spool);
    return block;
}

// The lock every run of the tests takes to make users (see ssh_door_make_user).
struct UserLock {
    // The lock belongs to the open file, so O_CLOEXEC matters: a process started under the lock
    // that inherited the descriptor could keep it held after the destructor closes this one. When
    // the open fails, fd is -1 and both the constructor and the destructor do nothing.
    int fd = open("/run/quillmere-test-users.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    UserLock() {
        if (fd >= 0) flock(fd, LOCK_EX);
    }
    ~UserLock() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

// The lookup is made under the lock, so a user that another run has just made is found and not
// made twice. Success is judged by looking the name up again, not by useradd's exit status;
// `why_not` is written only on failure.
bool ssh_door_make_user(const std::string& name, const std::vector<std::string>& arguments, std::string& why_not) {
    const UserLock held;
    if (getpwnam(name.c_str()) != nullptr) return true;
    std::vector<std::string> command = arguments;
    command.push_back(name);
    const SshRun made = ssh_door_run(useradd_binary, command, "", 60s);
    if (getpwnam(name.c_str()) == nullptr) {
        why_not = "could not make the user " + name + ": " + made.err;
        return false;
    }
    return true;
}

// The lock is held until the shell ends. With -e the script stops at its first failing command,
// and with -u at an unset variable.
SshRun ssh_door_run_making_users(const std::string& command) {
    const UserLock held;
    return ssh_door_run("/bin/sh", {"-euc", command}, "", 120s);
}

// Feeds `input` to the program, collects both outputs, then reaps it. `finished` is set only when
// the program was reaped here without having to be killed; a failed pipe or fork and a passed
// deadline return without it, so callers check it before `status`. A program that cannot be
// executed finishes with status 127.
SshRun ssh_door_run(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
                    std::chrono::milliseconds deadline) {
    SshRun result;
    int in[2], out[2], err[2];
    // Close-on-exec removes the child's spare pipe ends at execv, while the dup2 copies on 0, 1
    // and 2 stay open. Otherwise the program would hold the write end of its own input and never
    // see it end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return result;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setsid();  // no controlling terminal, whatever the test runs under
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execv(program.c_str(), argv.data());
        // _exit and not exit: the child must not run the test's exit handlers or flush its copied
        // stdio buffers.
        _exit(127);
    }
    // The parent has to give up the child's ends, or reading the outputs would never reach their
    // end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (child < 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return result;
    }
    // A program that ends without reading all its input then makes write fail, which ends the loop
    // below, where the signal would kill the test. The setting covers the whole process and stays
    // after the call.
    signal(SIGPIPE, SIG_IGN);
    for (std::size_t written = 0; written < input.size();) {
        const ssize_t n = write(in[1], input.data() + written, input.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // This is the end of input for the program; with an empty `input` it comes at once.
    close(in[1]);
    const auto until = Clock::now() + deadline;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    for (int open_pipes = 2; open_pipes > 0 && Clock::now() < until;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        // At least 1 ms: a remainder of 0.4 ms is cut to 0 and would make the loop spin, and a
        // negative timeout would make poll wait for ever. A timeout or an interrupted poll goes
        // back to the deadline check.
        if (poll(fds, 2, static_cast<int>(std::max<long long>(left, 1))) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not only POLLIN: a closed pipe may report just POLLHUP, and the
            // read then returns 0 and retires it.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips entries with a negative descriptor, so the other pipe can be waited
                // on alone.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status = 0;
    // Closed outputs do not mean the program has ended, so it is polled every 10 ms for the time
    // left. This first try comes before any look at the clock and reaps a program that ended right
    // at the deadline.
    pid_t reaped = waitpid(child, &status, WNOHANG);
    while (reaped == 0 && Clock::now() < until) {
        poll(nullptr, 0, 10);
        reaped = waitpid(child, &status, WNOHANG);
    }
    if (reaped == 0) {
        // The child's setsid made it the leader of a group numbered by its pid, so the negative
        // pid also reaches processes it started that stayed in the group. The blocking waitpid
        // then leaves no zombie.
        kill(-child, SIGKILL);
        waitpid(child, &status, 0);
        return result;
    }
    result.finished = true;
    // The shell's convention: exit(3) gives 3, an end by signal 9 gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Prepares the user, directory, keys and configuration in that order, since each later step uses
// the earlier ones, and returns the door only once sshd has greeted. Every failure returns null
// with the reason in `why_not`.
std::unique_ptr<SshDoor> SshDoor::start(const SshDoorOptions& options, std::string& why_not) {
    for (const char* binary : {sshd_binary, ssh_client, keygen_binary}) {
        if (access(binary, X_OK) != 0) {
            why_not = std::string("no ") + binary + " on this machine (Debian's openssh-server and openssh-client)";
            return nullptr;
        }
    }
    // Owned from the start, so each early return below runs the destructor, which clears away
    // whatever has been set up by then.
    std::unique_ptr<SshDoor> door(new SshDoor);

    // The sessions' user. Only a root sshd can give a session its terminal (it hands the pty to the
    // tty group and writes the login records), so the door needs root.
    if (geteuid() != 0) {
        why_not = "sshd gives sessions a terminal only when it runs as root; run the tests as root";
        return nullptr;
    }
    const std::string user_name = options.user.empty() ? door_user : options.user;
    // Only the default user is made here; one named in the options must exist already. The
    // password "*" matches nothing but leaves the account unlocked, whereas a "!" would make sshd
    // without PAM refuse the user even with a key.
    if (options.user.empty() &&
        !ssh_door_make_user(door_user, {"--system", "--no-create-home", "--home-dir", "/", "--shell", "/bin/sh",
                                        "--password", "*"}, why_not))
        return nullptr;
    if (getpwnam(user_name.c_str()) == nullptr) {
        why_not = "no user " + user_name;
        return nullptr;
    }
    door->user_ = user_name;
    const passwd* user = getpwnam(door->user_.c_str());
    // The record lies in storage that the next getpwnam may overwrite, so its ids are copied out
    // at once.
    door->uid_ = user->pw_uid;
    const gid_t gid = user->pw_gid;

    std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-door-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        why_not = "no temporary directory";
        return nullptr;
    }
    door->directory_ = pattern;
    const std::filesystem::path& directory = door->directory_;
    // mkdtemp gives mode 0700. The sessions' user must be able to pass through to the spool, and
    // sshd reads authorized_keys with that user's rights, which is also why that file gets 0644.
    chmod(directory.c_str(), 0755);
    door->spool_ = options.spool.empty() ? directory / "spool" : options.spool;
    // A spool given by the caller is used as it is, with its owner and mode untouched.
    if (options.spool.empty()) {
        mkdir(door->spool().c_str(), 0700);
        if (chown(door->spool().c_str(), door->uid_, gid) != 0) {
            why_not = "could not give the spool to the sessions' user";
            return nullptr;
        }
    }
    mkdir((directory / "writable").c_str(), 0700);
    if (chown((directory / "writable").c_str(), door->uid_, gid) != 0) {
        why_not = "could not give a directory to the sessions' user";
        return nullptr;
    }

    for (const char* key : {"host_key", "client_key"}) {
        const SshRun made = ssh_door_run(keygen_binary, {"-q", "-t", "ed25519", "-N", "", "-C", "quillmere-door",
                                                         "-f", (directory / key).string()}, "", 30s);
        if (!made.finished || made.status != 0) {
            why_not = "ssh-keygen failed: " + made.err;
            return nullptr;
        }
    }
    std::filesystem::copy_file(directory / "client_key.pub", directory / "authorized_keys");
    chmod((directory / "authorized_keys").c_str(), 0644);

    std::string spool = door->spool().string();
    std::ostringstream config;
    // StrictModes is off because sshd would otherwise refuse an authorized_keys file below a
    // directory others can write to, as the temporary directory usually is.
    config << "ListenAddress 127.0.0.1\n"
           << "HostKey " << (directory / "host_key").string() << "\n"
           << "PidFile " << (directory / "sshd.pid").string() << "\n"
           << "AuthorizedKeysFile " << (directory / "authorized_keys").string() << "\n"
           << "StrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
           << "PermitRootLogin no\nAllowUsers " << door->user_ << "\nLogLevel VERBOSE\n"
           << "Subsystem sftp internal-sftp\n";
    // These must come before the Match block, which would otherwise take them in. For settings
    // with a single value the first one wins, so they cannot change those written above.
    for (const std::string& line : options.global_lines) config << line << "\n";
    // Checked before door_block, whose replacements silently leave the text alone when a pattern
    // is missing.
    if (const std::string problem = ssh_door_example_problem(options.sshd_example); !problem.empty()) {
        why_not = options.sshd_example + ": " + problem;
        return nullptr;
    }
    const std::string block = door_block(options, door->user_, spool);

    mkdir("/run/sshd", 0755);  // sshd's privilege separation needs it
    // Another process can take the port between its choice and sshd's bind. sshd then exits, and
    // the next attempt writes the configuration again with a new port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        door->port_ = loopback_free_port();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the fork.
        std::ofstream(directory / "sshd_config") << "Port " << door->port_ << "\n" << config.str() << block;
        const pid_t child = fork();
        if (child == 0) {
            // Makes sshd the leader of its own process group, which the destructor signals as a
            // whole.
            setsid();
            // sshd goes with the run, even one killed before it could stop it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // If the run ended between the fork and the prctl, its signal will never come; a child
            // already handed to process 1 gives up here.
            if (getppid() == 1) _exit(1);
            // Appending keeps the messages of earlier attempts, so the reason for a failure covers
            // all of them.
            const int log = open((directory / "sshd.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            dup2(log, 1);
            dup2(log, 2);
            const std::string config_path = (directory / "sshd_config").string();
            // With -D sshd stays in the foreground, so the forked pid remains the daemon's; with
            // -e it logs to standard error, here sshd.log.
            execl(sshd_binary, sshd_binary, "-D", "-e", "-f", config_path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (child < 0) break;
        door->sshd_ = child;
        const auto until = Clock::now() + 10s;
        while (Clock::now() < until) {
            if (greets(door->port_)) return door;
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                // Already reaped: the pid may be given to another process, so the destructor must
                // not signal it.
                door->sshd_ = -1;
                break;
            }
            poll(nullptr, 0, 20);
        }
        if (door->sshd_ > 0) break;  // it runs but never greeted
    }
    // The log has to be read while `door` still exists, as its destructor deletes the directory.
    why_not = "sshd did not start: " + door->log();
    return nullptr;
}

// The user alone does not identify a session, because other runs share it. A process counts when
// it also has this run's unique directory in its command line.
std::vector<pid_t> SshDoor::session_processes() const {
    std::vector<pid_t> found;
    // An empty mark would be found in every command line and make all of the user's processes look
    // like this door's.
    if (directory_.empty()) return found;
    const std::string mark = directory_.string();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes; names such as "meminfo" are passed
        // over.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat owner {};
        if (stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != uid_) continue;
        // A process that ends between the open and the read fails the read (ESRCH), which the
        // stream's buffer throws: it is no session's any more.
        std::string command;
        try {
            command = loopback_read_file(entry.path() / "cmdline");
        } catch (const std::ios_base::failure&) {
            continue;
        }
        if (command.find(mark) != std::string::npos) found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// Looks every 20 ms and once more at the end, so a deadline of 0 still makes one check. With 5000
// there are up to 250 waits.
bool SshDoor::sessions_end_within(int deadline_ms) const {
    for (int waited = 0; waited < deadline_ms; waited += 20) {
        if (session_processes().empty()) return true;
        poll(nullptr, 0, 20);
    }
    return session_processes().empty();
}

// sshd goes first, so that no new session can start while the old ones are waited for. The
// directory goes last, because its path is what session_processes() searches for.
SshDoor::~SshDoor() {
    if (sshd_ > 0) {
        kill(-sshd_, SIGTERM);
        // Reaches sshd itself even if it has not yet become the leader of its group.
        kill(sshd_, SIGTERM);
        int status = 0;
        waitpid(sshd_, &status, 0);
    }
    // Nothing of the run may stay behind it. A reader built with the leak checker can: its check at
    // exit stops the process through a tracer, and the SIGCONT that comes with a hang-up may cancel
    // that stop, so the check waits for ever.
    if (!sessions_end_within(5000))
        for (pid_t pid : session_processes()) kill(pid, SIGKILL);
    if (!directory_.empty()) {
        std::error_code error;
        // The error code form does not throw on a failed removal, which matters in a destructor. A
        // spool the caller placed elsewhere is left alone.
        std::filesystem::remove_all(directory_, error);
    }
}

std::string SshDoor::log() const { return loopback_read_file(directory_ / "sshd.log"); }

// The caller's options come first because ssh keeps the first value it gets for most settings, so
// they override the common ones. The destination is last, so a remote command can be appended to
// the result. No user configuration, agent or prompt takes part.
std::vector<std::string> SshDoor::ssh_arguments(const std::vector<std::string>& options) const {
    std::vector<std::string> arguments = options;
    const std::vector<std::string> common = {
        "-F", "/dev/null", "-i", (directory_ / "client_key").string(), "-p", std::to_string(port_),
        "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "GlobalKnownHostsFile=/dev/null",
        "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-o", "IdentityAgent=none", "-o", "LogLevel=ERROR",
        "-o", "ConnectTimeout=20", "--", user_ + "@127.0.0.1"};
    arguments.insert(arguments.end(), common.begin(), common.end());
    return arguments;
}

// Returns an empty string when the example has what door_block replaces. The match is literal: the
// Match line must stand alone and ForceCommand must be indented by exactly four spaces, with a
// space after the wrapper.
std::string ssh_door_example_problem(const std::string& sshd_example) {
    const std::string text = loopback_read_file(sshd_example);
    if (text.find("\nMatch User read\n") == std::string::npos) return "no \"Match User read\" block";
    const std::string command = "\n    ForceCommand exec " + std::string(ssh_door_installed_wrapper) + " ";
    if (text.find(command) == std::string::npos)
        return "no ForceCommand running " + std::string(ssh_door_installed_wrapper) + " with exec";
    return {};
}
