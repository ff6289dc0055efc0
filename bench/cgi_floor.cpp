// SPDX-License-Identifier: MIT
// The least CGI program there is: it answers 201 and ends, reading nothing. Run by the vote endpoint's
// benchmark in quillmere-vote-cgi's place, it is what the server's start of a process a request
// costs alone.
#include <unistd.h>

int main() {
    static const char answer[] = "Status: 201 Created\r\nContent-Type: text/plain\r\n\r\nok\n";
    return write(1, answer, sizeof answer - 1) == static_cast<ssize_t>(sizeof answer - 1) ? 0 : 1;
}
