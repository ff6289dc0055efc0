// Reading the vote spool for the editors. The fixed lines a vote file must hold are taken from the
// reader's own composer (a vote with empty answers), so the export and the reader cannot disagree
// on the format. The delivery time is the file's modification time: a vote is written once, in
// tmp/, just before the rename into new/, and the rename does not change it.
#include "vote_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/cp437.h"
#include "base/quoted.h"
#include "formats/vote_bytes.h"

namespace {

constexpr std::string_view line_end = "\r\n";
constexpr std::size_t line_count = 12;
// The answer lines, 0-based.
constexpr std::size_t handle_line = 7, would_pay_line = 8, how_much_line = 9;

// Splits a whole file into its lines; false unless it is exactly twelve lines, each ended by CR LF.
bool split_lines(std::string_view file, std::array<std::string_view, line_count>& lines) {
    for (std::size_t i = 0; i < line_count; ++i) {
        const std::size_t end = file.find(line_end);
        if (end == std::string_view::npos) return false;
        lines[i] = file.substr(0, end);
        file.remove_prefix(end + line_end.size());
    }
    return file.empty();
}

// The lines of a vote with empty answers: the fixed lines whole, and the answer lines' prefixes.
const std::array<std::string_view, line_count>& template_lines() {
    static const struct Template {
        VoteFileBytes bytes{};
        std::array<std::string_view, line_count> lines{};
        Template() {
            const std::size_t size = vote_file_compose(bytes, "", "", "");
            split_lines(std::string_view(bytes.data(), size), lines);
        }
    } vote_template;
    return vote_template.lines;
}

struct Vote {
    std::string name;
    std::time_t delivered = 0;
    long nanoseconds = 0;
    VoteAnswers answers;
};

// Reads one entry of new/. Files only, never through a link, and no longer than a vote may be.
enum class ReadOutcome { vote, skipped, not_a_vote, failed };
ReadOutcome read_vote(int fresh, const std::string& name, Vote& vote, std::string& problem) {
    const int fd = openat(fresh, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadOutcome::skipped;  // taken by another export meanwhile
        problem = std::strerror(errno);
        return ReadOutcome::failed;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        problem = "not a regular file";
        return ReadOutcome::not_a_vote;
    }
    std::string bytes;
    std::array<char, vote_file_capacity + 1> buffer;
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = std::strerror(errno);
            close(fd);
            return ReadOutcome::failed;
        }
        if (n == 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
        if (bytes.size() > vote_file_capacity) break;
    }
    close(fd);
    std::optional<VoteAnswers> answers;
    if (bytes.size() <= vote_file_capacity) answers = vote_export_parse(bytes);
    if (!answers) {
        problem = "not a vote file";
        return ReadOutcome::not_a_vote;
    }
    vote.name = name;
    vote.delivered = status.st_mtim.tv_sec;
    vote.nanoseconds = status.st_mtim.tv_nsec;
    vote.answers = std::move(*answers);
    return ReadOutcome::vote;
}

constexpr const char* usage = "usage: quillmere-votes DIR [--take]\n"
                              "Prints the votes in DIR/new/ as CSV; --take moves each printed vote to DIR/cur/.\n";

}  // namespace

std::optional<VoteAnswers> vote_export_parse(std::string_view file) {
    std::array<std::string_view, line_count> lines;
    if (!split_lines(file, lines)) return std::nullopt;
    const auto& expected = template_lines();
    std::array<std::string_view, line_count> rest = lines;
    for (std::size_t i : {handle_line, would_pay_line, how_much_line}) {
        if (!lines[i].starts_with(expected[i])) return std::nullopt;
        rest[i] = lines[i].substr(0, expected[i].size());
    }
    if (rest != expected) return std::nullopt;
    auto answer = [&](std::size_t i) { return std::string(lines[i].substr(expected[i].size())); };
    return VoteAnswers{answer(handle_line), answer(would_pay_line), answer(how_much_line)};
}

std::string vote_export_field(std::string_view answer) {
    std::string field;
    bool needs_quotes = false;
    for (char c : answer) {
        char glyph[4];
        const int length = cp437_glyph_utf8(static_cast<std::uint8_t>(c), glyph);
        if (c == ',' || c == '"') needs_quotes = true;
        if (c == '"') field += '"';
        field.append(glyph, static_cast<std::size_t>(length));
    }
    return needs_quotes ? "\"" + field + "\"" : field;
}

std::string vote_export_time(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string vote_export_row(std::time_t delivered, const VoteAnswers& answers) {
    std::string row = vote_export_time(delivered);
    for (const std::string* answer : {&answers.handle, &answers.would_pay, &answers.how_much}) {
        row += ',';
        row += vote_export_field(*answer);
    }
    row += line_end;
    return row;
}

int vote_export_run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::string spool;
    bool take = false;
    for (const std::string& argument : arguments) {
        if (argument == "--take") {
            take = true;
        } else if (argument == "--help") {
            out << usage;
            return 0;
        } else if (argument.starts_with("-") || !spool.empty()) {
            err << "quillmere-votes: unexpected argument '" << quote_bytes(argument) << "'\n" << usage;
            return 2;
        } else {
            spool = argument;
        }
    }
    if (spool.empty()) {
        err << usage;
        return 2;
    }

    const std::string new_path = spool + "/" + std::string(vote_spool_new);
    const std::string cur_path = spool + "/" + std::string(vote_spool_cur);
    const int fresh = open(new_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fresh < 0) {
        // A spool no reader has voted into yet has no new/: no votes, not an error.
        if (errno == ENOENT && std::filesystem::is_directory(spool)) {
            out << vote_export_header << std::flush;
            return out ? 0 : 1;
        }
        err << "quillmere-votes: " << quote_bytes(new_path) << ": " << std::strerror(errno) << "\n";
        return 2;
    }
    int current = -1;
    if (take) {
        current = open(cur_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (current < 0 && errno == ENOENT && mkdir(cur_path.c_str(), 0700) == 0) {
            struct stat mode_of_new {};
            if (fstat(fresh, &mode_of_new) == 0) chmod(cur_path.c_str(), mode_of_new.st_mode & 07777);
            current = open(cur_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        if (current < 0) {
            err << "quillmere-votes: " << quote_bytes(cur_path) << ": " << std::strerror(errno) << "\n";
            close(fresh);
            return 2;
        }
    }

    int status = 0;
    std::vector<Vote> votes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(new_path, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) continue;
        Vote vote;
        std::string problem;
        switch (read_vote(fresh, name, vote, problem)) {
        case ReadOutcome::vote:
            votes.push_back(std::move(vote));
            break;
        case ReadOutcome::skipped:
            break;
        case ReadOutcome::not_a_vote:
        case ReadOutcome::failed:
            err << "quillmere-votes: " << quote_bytes(new_path + "/" + name) << ": " << problem << "\n";
            status = 1;
            break;
        }
    }
    if (error) {
        err << "quillmere-votes: " << quote_bytes(new_path) << ": " << error.message() << "\n";
        status = 1;
    }
    std::sort(votes.begin(), votes.end(), [](const Vote& a, const Vote& b) {
        if (a.delivered != b.delivered) return a.delivered < b.delivered;
        if (a.nanoseconds != b.nanoseconds) return a.nanoseconds < b.nanoseconds;
        return a.name < b.name;
    });

    out << vote_export_header;
    bool moved = false;
    for (const Vote& vote : votes) {
        out << vote_export_row(vote.delivered, vote.answers);
        if (!take) continue;
        // The row must be out before the vote leaves new/: a crash shows it twice, never not at all.
        out.flush();
        if (!out) break;
        if (renameat(fresh, vote.name.c_str(), current, vote.name.c_str()) != 0) {
            err << "quillmere-votes: " << quote_bytes(new_path + "/" + vote.name) << ": " << std::strerror(errno) << "\n";
            status = 1;
            continue;
        }
        moved = true;
    }
    out.flush();
    if (!out) {
        err << "quillmere-votes: the output could not be written\n";
        status = 1;
    }
    if (moved) {
        fsync(current);
        fsync(fresh);
    }
    if (current >= 0) close(current);
    close(fresh);
    return status;
}
