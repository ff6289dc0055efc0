// SPDX-License-Identifier: MIT
// The run's lighttpd. Its configuration is written for the run: the port, the document root, the
// pid file and logs in the run's directory, and the endpoint's example with this build's program,
// this run's spool and this server's origin in place of the example's.
#include "lighttpd_server.h"

#include "loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

constexpr const char* lighttpd_binary = "/usr/sbin/lighttpd";
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// expanded again: with "/srv/quillmere/votes" becoming "/tmp/x/srv/quillmere/votes", looking from
// the start each time would never end. `from` must not be empty, since an empty string matches at
// every position.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

// Only root can switch users, so any other caller serves under its own ids and root serves as
// www-data. On false, `why_not` holds the reason and the ids are not to be used.
bool lighttpd_user(uid_t& uid, gid_t& gid, std::string& why_not) {
    if (access(lighttpd_binary, X_OK) != 0) {
        why_not = "no /usr/sbin/lighttpd on this machine (Debian's lighttpd)";
        return false;
    }
    uid = geteuid();
    gid = getegid();
    if (uid != 0) return true;
    const passwd* web = getpwnam("www-data");
    if (!web) {
        why_not = "no user www-data to serve as";
        return false;
    }
    uid = web->pw_uid;
    gid = web->pw_gid;
    return true;
}

// The object exists before anything is acquired, so every failing return runs the destructor,
// which removes the directory and stops a child still recorded in `pid_`. A null result comes with
// the reason in `why_not`.
std::unique_ptr<LighttpdServer> LighttpdServer::start(const LighttpdOptions& options, std::string& why_not) {
    std::unique_ptr<LighttpdServer> server(new LighttpdServer);
    if (!lighttpd_user(server->uid_, server->gid_, why_not)) return nullptr;
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-lighttpd-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        why_not = "no temporary directory";
        return nullptr;
    }
    server->directory_ = pattern;
    const std::filesystem::path& directory = server->directory_;
    // mkdtemp makes the directory 0700; under root, www-data could not otherwise reach its logs
    // and socket inside it.
    chmod(directory.c_str(), 0755);
    // The logs are written by the server once it serves as its user.
    for (const char* log : {"error.log", "cgi.log"}) {
        std::ofstream(directory / log).flush();
        if (chown((directory / log).c_str(), server->uid_, server->gid_) != 0) {
            why_not = "could not give the log to the server's user";
            return nullptr;
        }
    }
    // A FastCGI program's socket, which the server makes once it is its user.
    mkdir((directory / "sockets").c_str(), 0700);
    if (chown((directory / "sockets").c_str(), server->uid_, server->gid_) != 0) {
        why_not = "could not give the sockets' directory to the server's user";
        return nullptr;
    }
    // replace_all says nothing when it finds no match, so an example without this path would leave
    // the endpoint running some program other than `options.cgi`.
    const std::string example = loopback_read_file(options.example);
    if (example.find("/usr/lib/cgi-bin/quillmere-vote-cgi") == std::string::npos) {
        why_not = "no quillmere-vote-cgi in " + options.example;
        return nullptr;
    }

    // The port is picked before lighttpd binds it, so another process may take it in between. A
    // child that exits early therefore leads to another attempt, with a new port and both
    // configuration files rewritten from the unchanged example.
    for (int attempt = 0; attempt < 5; ++attempt) {
        server->port_ = loopback_free_port();
        std::string endpoint = example;
        replace_all(endpoint, "/usr/lib/cgi-bin/quillmere-vote-cgi", options.cgi);
        replace_all(endpoint, "/srv/quillmere/votes", options.spool.string());
        replace_all(endpoint, "https://quillmere.example", server->origin());
        replace_all(endpoint, "/run/lighttpd/quillmere-vote.socket", (directory / "sockets" / "vote.socket").string());
        std::ofstream(directory / "endpoint.conf") << endpoint;
        std::ostringstream config;
        config << "server.document-root = \"" << options.documents.string() << "\"\n"
               << "server.bind = \"127.0.0.1\"\nserver.port = " << server->port_ << "\n"
               << "server.pid-file = \"" << (directory / "lighttpd.pid").string() << "\"\n"
               << "server.errorlog = \"" << (directory / "error.log").string() << "\"\n"
               << "server.breakagelog = \"" << (directory / "cgi.log").string() << "\"\n"
               << "server.max-connections = 1024\n"
               << "mimetype.assign = ( \"\" => \"application/octet-stream\" )\n";
        if (geteuid() == 0) config << "server.username = \"www-data\"\nserver.groupname = \"www-data\"\n";
        config << "include \"" << (directory / "endpoint.conf").string() << "\"\n";
        std::ofstream(directory / "lighttpd.conf") << config.str();

        const pid_t child = fork();
        if (child == 0) {
            setsid();
            // The death signal covers only a parent that dies after this call; a parent already
            // gone shows as parent 1, checked next.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() == 1) _exit(1);
            const int null = open("/dev/null", O_RDWR);
            const int log = open((directory / "lighttpd.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(null, 0);
            dup2(log, 1);
            dup2(log, 2);
            const std::string path = (directory / "lighttpd.conf").string();
            // With -D lighttpd stays in the foreground, so the forked pid remains the server's and
            // can be signalled and waited for.
            execl(lighttpd_binary, lighttpd_binary, "-D", "-f", path.c_str(), static_cast<char*>(nullptr));
            // _exit skips the exit handlers and buffered output that the child copied from the
            // test process.
            _exit(127);
        }
        if (child < 0) break;
        server->pid_ = child;
        const auto until = Clock::now() + 10s;
        // An accepted connection is the sign of readiness; until then the loop tries about every
        // 20 ms, for at most 10 seconds.
        while (Clock::now() < until) {
            const int fd = loopback_connect(server->port_);
            if (fd >= 0) {
                close(fd);
                // lighttpd drops the parent-death signal when it becomes its user, so a watcher
                // does its office: it stops the server once this process lets go of the pipe, at
                // the end or dying.
                int ends[2];
                // Nothing is ever written to this pipe: the watcher's read returns only at end of
                // file, once the write end is closed. Close-on-exec keeps programs started later
                // from holding that end open.
                if (pipe2(ends, O_CLOEXEC) == 0) {
                    const pid_t watcher = fork();
                    if (watcher == 0) {
                        // The watcher's own copy of the write end would keep its read from ever
                        // reaching end of file.
                        close(ends[1]);
                        char byte;
                        while (read(ends[0], &byte, 1) < 0 && errno == EINTR) {
                        }
                        kill(child, SIGTERM);
                        _exit(0);
                    }
                    close(ends[0]);
                    // If the second fork failed, the write end is closed at once and `watch_` is
                    // -1, which leaves stopping the server to the destructor's own SIGTERM.
                    server->watch_ = watcher > 0 ? ends[1] : (close(ends[1]), -1);
                    server->watcher_ = watcher;
                }
                return server;
            }
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                // The child has just been reaped, so its number may be reused; -1 keeps the
                // destructor from signalling it.
                server->pid_ = -1;
                break;
            }
            poll(nullptr, 0, 20);
        }
        // Still running after 10 seconds without accepting: this is not retried, and the
        // destructor stops it on return.
        if (server->pid_ > 0) break;
    }
    // The logs are read here because returning destroys `server` and its directory with them.
    why_not = "lighttpd did not start: " + loopback_read_file(directory / "lighttpd.out") + server->error_log();
    return nullptr;
}

LighttpdServer::~LighttpdServer() {
    int status = 0;
    // The watcher stops the server and ends; only then is the server reaped, so that its number
    // cannot have gone to another process when the watcher signals it.
    if (watch_ >= 0) close(watch_);
    if (watcher_ > 0) waitpid(watcher_, &status, 0);
    if (pid_ > 0) {
        // Until waitpid reaps it the pid stays reserved, so a second SIGTERM after the watcher's
        // is harmless, and it is the only one when there is no watcher.
        kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
    }
    if (!directory_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(directory_, error);
    }
}

std::string LighttpdServer::error_log() const {
    return loopback_read_file(directory_ / "error.log") + loopback_read_file(directory_ / "cgi.log");
}

// Sends at most `stop_after` bytes of the request. With 10, for instance, the server gets ten
// bytes and then end of input; with npos the whole request goes out and the sending side stays
// open. A failed connection or malformed answer returns the reply as default-constructed.
HttpReply http_exchange(int port, const std::string& request, std::size_t stop_after) {
    HttpReply reply;
    const int fd = loopback_connect(port);
    if (fd < 0) return reply;
    const std::size_t size = std::min(stop_after, request.size());
    for (std::size_t sent = 0; sent < size;) {
        // MSG_NOSIGNAL turns a connection closed early by the server into an error instead of a
        // SIGPIPE that would kill the test; whatever was answered is still read below.
        const ssize_t n = send(fd, request.data() + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    if (stop_after != std::string::npos) shutdown(fd, SHUT_WR);
    std::string answer;
    const auto until = Clock::now() + 30s;
    pollfd ready{fd, POLLIN, 0};
    // The answer ends when the server closes, not by its Content-Length, so a connection kept
    // alive would hold this loop until the 30-second deadline. The one-second poll lets that
    // deadline be checked.
    while (Clock::now() < until && poll(&ready, 1, 1000) >= 0) {
        if (ready.revents == 0) continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    const std::size_t blank = answer.find("\r\n\r\n");
    // In "HTTP/1.1 201 Created" the status starts at offset 9, and 12 characters are the least
    // that hold its three digits.
    if (!answer.starts_with("HTTP/1.") || answer.size() < 12 || blank == std::string::npos) return reply;
    reply.status = std::atoi(answer.c_str() + 9);
    // The head keeps the line end of its last header: in "HTTP/1.1 200 OK\r\n\r\nhi" the blank
    // line is found at 15, the head is the first 17 characters and the body starts at 19.
    reply.head = answer.substr(0, blank + 2);
    reply.body = answer.substr(blank + 4);
    return reply;
}

// Each line in `more_headers` must end with its own "\r\n", because the blank line before the body
// follows directly. "Connection: close" is what lets http_exchange see the end of the answer.
std::string http_post_request(const std::string& path, const std::string& body, const std::string& type,
                              const std::string& more_headers) {
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!type.empty()) request += "Content-Type: " + type + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n" + more_headers + "\r\n" + body;
    return request;
}
