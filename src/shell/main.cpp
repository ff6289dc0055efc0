// SPDX-License-Identifier: MIT
// The quillmere executable: reads the options into the settings record and starts the reader, or
// the preview of one article source, which end the program themselves.
#include "base/settings.h"
#include "shell/options.h"
#include "shell/preview.h"
#include "shell/reader.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>

// What ends the program when an exception is never caught (the reader catches none: only memory
// running out throws). The C++ runtime's own handler names the exception's type, which takes its
// demangler, a sixth of the program's code, into every run's pages; this one says what it says.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    const char* what = "an unexpected error";
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::exception& error) {
            what = error.what();
        } catch (...) {
        }
    }
    const char lead[] = "quillmere: stopped by ";
    (void)!::write(STDERR_FILENO, lead, sizeof lead - 1);
    std::size_t n = 0;
    while (what[n] != '\0') ++n;
    (void)!::write(STDERR_FILENO, what, n);
    (void)!::write(STDERR_FILENO, "\n", 1);
    std::abort();
}
}  // namespace __gnu_cxx

int main(int argc, char** argv) {
    int status = 0;
    if (!options_start(argc, argv, status)) return status;
    return settings().preview.empty() ? reader_start() : preview_start();
}
