// SPDX-License-Identifier: MIT
// The FastCGI records: an 8-byte header (version 1, type, request id, content length, padding),
// the content, the padding. A request is a BEGIN_REQUEST for the responder role, its parameters
// (name-value pairs, each length in one byte or four with the top bit set) ended by an empty
// PARAMS, its body ended by an empty STDIN; the answer is the endpoint's CGI answer as STDOUT, an
// empty STDOUT and an END_REQUEST. Only what a web server sends to a responder is understood; other
// records get UNKNOWN_TYPE, other roles a refusal, as the protocol says.
#include "vote_fastcgi.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

#include "formats/vote_bytes.h"
#include "vote_cgi.h"

namespace {

constexpr std::uint8_t begin_request = 1, abort_request = 2, end_request = 3, params = 4, stdin_record = 5,
                       stdout_record = 6, get_values = 9, get_values_result = 10, unknown_type = 11;
constexpr std::uint16_t responder = 1;
constexpr std::uint8_t keep_connection = 1;
constexpr std::uint8_t request_complete = 0, unknown_role = 3;
// A request's parameters and body are kept up to these sizes; a body past any vote is refused by
// its length before it would be read.
constexpr std::size_t largest_params = 64 * 1024;
constexpr std::size_t largest_body = 4 * vote_file_capacity;

bool read_exactly(int fd, char* into, std::size_t size) {
    for (std::size_t got = 0; got < size;) {
        const ssize_t n = read(fd, into + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string record(std::uint8_t type, std::uint16_t id, std::string_view content) {
    const std::size_t padding = (8 - content.size() % 8) % 8;
    std::string out = {1, static_cast<char>(type), static_cast<char>(id >> 8), static_cast<char>(id & 0xFF),
                       static_cast<char>(content.size() >> 8), static_cast<char>(content.size() & 0xFF),
                       static_cast<char>(padding), 0};
    out += content;
    out.append(padding, '\0');
    return out;
}

std::string end_of(std::uint16_t id, std::uint8_t status) {
    const char body[8] = {0, 0, 0, 0, static_cast<char>(status), 0, 0, 0};
    return record(end_request, id, std::string_view(body, sizeof body));
}

// The name-value pairs of PARAMS content; false when they are cut.
bool read_pairs(std::string_view content, std::map<std::string, std::string>& pairs) {
    auto length = [&](std::size_t& value) {
        if (content.empty()) return false;
        const auto first = static_cast<unsigned char>(content[0]);
        if (first < 0x80) {
            value = first;
            content.remove_prefix(1);
            return true;
        }
        if (content.size() < 4) return false;
        value = (static_cast<std::size_t>(first & 0x7F) << 24) | (static_cast<std::size_t>(static_cast<unsigned char>(content[1])) << 16) |
                (static_cast<std::size_t>(static_cast<unsigned char>(content[2])) << 8) | static_cast<unsigned char>(content[3]);
        content.remove_prefix(4);
        return true;
    };
    while (!content.empty()) {
        std::size_t name_size = 0, value_size = 0;
        if (!length(name_size) || !length(value_size) || content.size() < name_size + value_size) return false;
        pairs[std::string(content.substr(0, name_size))] = std::string(content.substr(name_size, value_size));
        content.remove_prefix(name_size + value_size);
    }
    return true;
}

}  // namespace

bool vote_fastcgi_listening(int fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0;
}

bool vote_fastcgi_connection(int connection, int log_fd) {
    // The request being read: its id (0 when none), whether the connection stays, its parts.
    std::uint16_t id = 0;
    bool keep = false, params_done = false;
    std::string param_bytes, body;
    for (;;) {
        std::array<char, 8> header;
        if (!read_exactly(connection, header.data(), header.size())) return id == 0;
        const auto type = static_cast<std::uint8_t>(header[1]);
        const auto request = static_cast<std::uint16_t>((static_cast<unsigned char>(header[2]) << 8) | static_cast<unsigned char>(header[3]));
        const std::size_t size = (static_cast<std::size_t>(static_cast<unsigned char>(header[4])) << 8) | static_cast<unsigned char>(header[5]);
        const std::size_t padding = static_cast<unsigned char>(header[6]);
        if (header[0] != 1) return false;
        std::string content(size + padding, '\0');
        if (!read_exactly(connection, content.data(), content.size())) return false;
        content.resize(size);

        if (type == get_values) {
            // Nothing to tell: the server takes its own defaults.
            if (!write_all(connection, record(get_values_result, 0, {}))) return false;
            continue;
        }
        if (request == 0) {
            const char body_of_unknown[8] = {static_cast<char>(type), 0, 0, 0, 0, 0, 0, 0};
            if (!write_all(connection, record(unknown_type, 0, std::string_view(body_of_unknown, 8)))) return false;
            continue;
        }
        if (type == begin_request) {
            if (content.size() < 8) return false;
            const auto role = static_cast<std::uint16_t>((static_cast<unsigned char>(content[0]) << 8) | static_cast<unsigned char>(content[1]));
            const bool stays = (static_cast<unsigned char>(content[2]) & keep_connection) != 0;
            if (role != responder) {
                if (!write_all(connection, end_of(request, unknown_role))) return false;
                if (!stays) return true;
                continue;
            }
            id = request;
            keep = stays;
            params_done = false;
            param_bytes.clear();
            body.clear();
            continue;
        }
        if (request != id) continue;  // a request this program does not hold
        if (type == abort_request) {
            if (!write_all(connection, end_of(id, request_complete))) return false;
            id = 0;
            if (!keep) return true;
            continue;
        }
        if (type == params) {
            if (content.empty()) params_done = true;
            else if (param_bytes.size() + content.size() <= largest_params) param_bytes += content;
            continue;
        }
        if (type != stdin_record) continue;
        if (!content.empty()) {
            if (body.size() < largest_body) body += content.substr(0, largest_body - body.size());
            continue;
        }
        // The body is whole: answer.
        std::map<std::string, std::string> pairs;
        if (!params_done || !read_pairs(param_bytes, pairs)) return false;
        std::size_t at = 0;
        std::string log;
        const std::string answer = vote_cgi_answer(
            [&](const char* name) -> const char* {
                // The endpoint's own settings come from the environment the server started it
                // with, where it has them, and from the request's parameters otherwise.
                if (std::strncmp(name, "QUILLMERE_", 10) == 0)
                    if (const char* set = std::getenv(name)) return set;
                const auto found = pairs.find(name);
                return found == pairs.end() ? nullptr : found->second.c_str();
            },
            [&](char* into, std::size_t size) -> long {
                const std::size_t n = std::min(size, body.size() - at);
                std::memcpy(into, body.data() + at, n);
                at += n;
                return static_cast<long>(n);
            },
            log);
        for (std::string_view rest = log; !rest.empty();) {
            const ssize_t n = write(log_fd, rest.data(), rest.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        std::string out;
        for (std::size_t from = 0; from < answer.size(); from += 0xFFF8)
            out += record(stdout_record, id, std::string_view(answer).substr(from, 0xFFF8));
        out += record(stdout_record, id, {});
        out += end_of(id, request_complete);
        if (!write_all(connection, out)) return false;
        id = 0;
        if (!keep) return true;
    }
}

int vote_fastcgi_serve(int listener) {
    for (;;) {
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return 1;
        }
        vote_fastcgi_connection(connection, 2);
        close(connection);
    }
}
