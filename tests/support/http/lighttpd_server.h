// SPDX-License-Identifier: MIT
// A web server made for one test or benchmark run: Debian's lighttpd started on a free loopback port
// with a configuration of its own in a temporary directory, which includes the vote endpoint's
// example (doc/lighttpd-vote.conf) with this run's paths, and serves a document root beside it.
// Run as root, it serves as www-data, as on a real machine. Also a plain HTTP/1.1 client.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

struct LighttpdOptions {
    std::string example;   // doc/lighttpd-vote.conf
    std::string cgi;       // the quillmere-vote-cgi to run
    std::filesystem::path spool;  // the spool the endpoint delivers into (made by the caller)
    std::filesystem::path documents;  // the static files
};

class LighttpdServer {
public:
    // Starts lighttpd and waits until it answers. On failure `why_not` says why, for a skip message.
    static std::unique_ptr<LighttpdServer> start(const LighttpdOptions& options, std::string& why_not);
    ~LighttpdServer();  // stops it and removes its directory
    LighttpdServer(const LighttpdServer&) = delete;
    LighttpdServer& operator=(const LighttpdServer&) = delete;

    int port() const { return port_; }
    // The origin of the pages it serves, the one the endpoint takes.
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The user the server and its CGI programs run as.
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    // The server's error log and what its CGI programs wrote on standard error.
    std::string error_log() const;

private:
    LighttpdServer() = default;
    std::filesystem::path directory_;
    int port_ = 0;
    pid_t pid_ = -1;
    pid_t watcher_ = -1;  // stops the server when watch_'s other end is let go of
    int watch_ = -1;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// Who a server started by this run would serve as: www-data when the run is root, else the run's
// own user. False when lighttpd is not on the machine (`why_not` says so).
bool lighttpd_user(uid_t& uid, gid_t& gid, std::string& why_not);

struct HttpReply {
    int status = 0;  // 0: no answer came
    std::string head, body;
};

// Sends `request` (the raw bytes) to the loopback port and reads the answer to its end (the
// request should say "Connection: close"). With `stop_after` the request's bytes stop there and
// the connection is half-closed, as by a client that went away.
HttpReply http_exchange(int port, const std::string& request, std::size_t stop_after = std::string::npos);

// A POST of `body` to `path` with the given Content-Type (none when empty) and more header lines.
std::string http_post_request(const std::string& path, const std::string& body, const std::string& type,
                              const std::string& more_headers = {});
