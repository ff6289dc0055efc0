// SPDX-License-Identifier: MIT
// The preview packs the one article with the packer's own rules into an article file of its own and
// hands it to load_article, as a menu entry would: the viewer reads it exactly as it reads an issue.
#include "shell/preview.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "articles/article_file.h"
#include "base/quoted.h"
#include "base/settings.h"
#include "formats/issue_packer.h"
#include "screen/program_end.h"
#include "shell/reader.h"

namespace {

constexpr const char* program_name = "quillmere";

ArticleId preview_id = 0;
SettingPath temporary;  // the packed article file, removed at the program's end

void remove_temporary() {
    if (!temporary.empty()) ::unlink(temporary.c_str());
}

void add_failure(std::string& err, const std::string& name, int error) {
    err += program_name;
    err += ": cannot write a temporary article file ";
    err += quote_bytes(name);
    err += ": ";
    err += std::strerror(error);
    err += '\n';
}

// The temporary directory: the first of TMPDIR, TMP, TEMP and TEMPDIR that is set, else /tmp.
std::string temporary_directory() {
    for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
        if (const char* dir = std::getenv(variable); dir && *dir) return dir;
    return "/tmp";
}

// Writes `bytes` into a new file of a unique name in the temporary directory.
bool write_temporary(const std::string& bytes, std::string& err) {
    std::string name = temporary_directory();
    if (name.back() != '/') name += '/';
    name += "quillmere-preview-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        add_failure(err, name, errno);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    remove_temporary();  // an earlier preview's, when there was one
    if (done != bytes.size() || !closed || !temporary.assign(name)) {
        add_failure(err, name, done != bytes.size() ? error : errno);
        ::unlink(name.c_str());
        return false;
    }
    static const bool registered = std::atexit(remove_temporary) == 0;
    (void)registered;
    return true;
}

}  // namespace

int preview_prepare(const char* path, std::string& err) {
    std::string text;
    std::string error;
    if (!issue_packer_read_file(path, text, error)) {
        err += program_name;
        err += ": cannot read ";
        err += quote_bytes(path);
        err += ": ";
        err += error;
        err += '\n';
        return 2;
    }
    std::vector<PackerProblem> problems;
    const PackerArticle article = issue_packer_read_source({path, std::move(text)}, problems);
    for (const PackerProblem& problem : problems) {
        err += packer_problem_text(problem);
        err += '\n';
    }
    if (packer_refused(problems)) return 1;
    if (!write_temporary(issue_packer_pack({article}), err)) return 2;
    Settings chosen = settings();
    chosen.issue = temporary;
    settings_install(chosen);
    preview_id = article.id[0];
    return -1;
}

void preview_reset() {
    remove_temporary();
    temporary.assign("");
    preview_id = 0;
}

void preview_article() {
    load_article(preview_id);
    program_exit(0);
}

int preview_start() {
    // Gathered in a string rather than written to std::cerr: the standard streams would be set up
    // at every start, for every reader, and cost the reader a fifth of its memory.
    std::string messages;
    const int status = preview_prepare(settings().preview.c_str(), messages);
    std::fputs(messages.c_str(), stderr);
    if (status >= 0) return status;
    reader_open();
    preview_article();
}
