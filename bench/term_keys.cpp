// Reads key strings from the terminfo database through ncurses' low-level terminfo calls.
#include "term_keys.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

// Makes the requested type ncurses' current terminal just long enough to look up the names, then
// puts the previous one back.
std::vector<std::string> terminfo_strings(const std::string& term, const std::vector<std::string>& capabilities) {
    int error = 0;
    TERMINAL* saved = cur_term;
    // Given a place for the error, setupterm returns instead of ending the program with its own
    // message.
    if (setupterm(const_cast<char*>(term.c_str()), STDERR_FILENO, &error) != OK) {
        std::fprintf(stderr, "pty_bench: the terminal type %s is not known\n", term.c_str());
        std::exit(2);
    }
    std::vector<std::string> out;
    for (const std::string& name : capabilities) {
        const char* s = tigetstr(const_cast<char*>(name.c_str()));
        // Null means the type lacks the capability, -1 that the name is no string capability.
        if (!s || s == reinterpret_cast<char*>(-1)) {
            std::fprintf(stderr, "pty_bench: the terminal type %s has no %s\n", term.c_str(), name.c_str());
            std::exit(2);
        }
        out.emplace_back(s);
    }
    // The looked-up strings belong to this description, so they are copied into out before it is
    // freed.
    del_curterm(cur_term);
    set_curterm(saved);
    return out;
}
