// SPDX-License-Identifier: MIT
// quillmere-vote-cgi: one request from the environment and standard input, one answer on standard
// output, and a failure's cause on standard error, which the server keeps in its error log. Started
// with a listening socket as its standard input, it is a FastCGI responder instead, answering
// request after request.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "vote_cgi.h"
#include "vote_fastcgi.h"

namespace {

bool write_all(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main() {
    if (vote_fastcgi_listening(0)) return vote_fastcgi_serve(0);
    std::string log;
    const std::string answer = vote_cgi_answer([](const char* name) -> const char* { return std::getenv(name); }, 0, log);
    if (!log.empty()) write_all(2, log);
    return write_all(1, answer) ? 0 : 1;
}
