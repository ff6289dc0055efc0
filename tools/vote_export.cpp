// SPDX-License-Identifier: MIT
// Reading the vote spool for the editors. The vote file's format is the reader's own
// (formats/vote_bytes.h), so the export and the reader cannot disagree on it. The delivery time is
// the file's modification time: a vote is written once, in tmp/, just before the rename into new/,
// and the rename does not change it.
#include "vote_export.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "base/command_line.h"
#include "base/cp437.h"
#include "base/quoted.h"
#include "formats/vote_spool_delivery.h"
#include "tool_command_line.h"

namespace {

constexpr std::string_view line_end = "\r\n";
// The lock an export that takes holds for its run, in the spool itself.
constexpr const char* lock_name = "export.lock";
// A file in tmp/ this old was left by a delivery that was killed: a delivery takes a moment.
constexpr std::time_t stale_after = 36 * 60 * 60;

// An answer as glyphs.
std::string glyphs(std::string_view answer) {
    std::string text;
    for (char c : answer) {
        char glyph[4];
        const int length = cp437_glyph_utf8(static_cast<std::uint8_t>(c), glyph);
        text.append(glyph, static_cast<std::size_t>(length));
    }
    return text;
}

struct Vote {
    std::string name;
    std::time_t delivered = 0;
    long nanoseconds = 0;
    bool in_new = true;
    VoteAnswers answers;
};

// Reads one entry of new/ or cur/. Files only, never through a link, and no longer than a vote may be.
enum class ReadOutcome { vote, skipped, not_a_vote, failed };
ReadOutcome read_vote(int directory, const std::string& name, Vote& vote, std::string& problem) {
    const int fd = openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
    std::optional<VoteAnswers> answers = vote_file_parse(bytes);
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

// The names in a directory, without those beginning with a dot.
std::vector<std::string> names_in(const std::string& path, std::error_code& error) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with(".")) names.push_back(std::move(name));
    }
    return names;
}

enum Option { take_option, all_option, no_header_option, raw_option, tally_option, picture_option };

constexpr CommandLineOption options[] = {
    {"take", 0, "", "move each printed vote to DIR/cur/", take_option},
    {"all", 0, "", "the votes in DIR/cur/ too, each vote once", all_option},
    {"no-header", 0, "", "no header line, for appending to an earlier export", no_header_option},
    {"raw", 0, "", "answers as typed, without the ' before a formula's first character", raw_option},
    {"tally", 0, "", "the result as a short table instead of the CSV", tally_option},
    {"tally-picture", 0, "FILE", "the result also as a picture of the screen, a PNG", picture_option},
};
constexpr std::string_view usages[] = {
    "DIR [--take] [--all] [--no-header] [--raw]",
    "DIR [--all] [--tally] [--tally-picture FILE]",
};
constexpr CommandLineProgram command_line{
    "quillmere-votes", options, usages,
    "Prints the votes in DIR/new/ as CSV, or their tally; see quillmere-votes(1).", true};

struct Choices {
    std::string spool;
    bool take = false, all = false, header = true, raw = false, tally = false;
    std::string picture;
};

// The command line, or the status to end with.
std::optional<int> read_arguments(const std::vector<std::string>& arguments, Choices& chosen, std::ostream& out,
                                  std::ostream& err) {
    ToolCommandLine line(command_line, arguments, out, err);
    const auto refuse = [&](std::initializer_list<std::string_view> pieces) { return line.refuse(pieces); };
    for (CommandLineItem item = line.next(); item.kind != CommandLineKind::end; item = line.next()) {
        if (item.kind == CommandLineKind::operand) {
            if (!chosen.spool.empty()) return refuse({"unexpected argument '", item.value, "'"});
            chosen.spool = item.value;
            if (chosen.spool.empty()) return refuse({"the spool DIR must not be empty"});
            continue;
        }
        switch (item.id) {
        case take_option: chosen.take = true; break;
        case all_option: chosen.all = true; break;
        case no_header_option: chosen.header = false; break;
        case raw_option: chosen.raw = true; break;
        case tally_option: chosen.tally = true; break;
        case picture_option:
            if (item.value.empty()) return refuse({"option '", item.spelled, "' needs a non-empty FILE"});
            chosen.picture = item.value;
            break;
        }
    }
    if (line.status()) return line.status();
    if (chosen.spool.empty()) return refuse({"no spool DIR"});
    if (chosen.take && (chosen.tally || !chosen.picture.empty()))
        return refuse({"--take goes with the CSV, not with a tally"});
    return std::nullopt;
}

// Temporaries in tmp/ left by a delivery that was killed: named on `err`, and removed when the
// export takes (only then does it hold the spool).
void sweep_leftovers(const std::string& spool, bool remove, std::time_t now, std::ostream& err) {
    const std::string tmp_path = spool + "/" + std::string(vote_spool_tmp);
    const int tmp = open(tmp_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tmp < 0) return;
    std::error_code error;
    for (const std::string& name : names_in(tmp_path, error)) {
        struct stat status {};
        if (fstatat(tmp, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
        if (now - status.st_mtim.tv_sec < stale_after) continue;
        const std::string shown = quote_bytes(tmp_path + "/" + name);
        if (!remove) {
            err << "quillmere-votes: " << shown << ": left by a delivery that did not finish (--take removes it)\n";
        } else if (unlinkat(tmp, name.c_str(), 0) == 0) {
            err << "quillmere-votes: " << shown << ": left by a delivery that did not finish, removed\n";
        } else {
            err << "quillmere-votes: " << shown << ": " << std::strerror(errno) << "\n";
        }
    }
    close(tmp);
}

}  // namespace

std::string vote_export_field(std::string_view answer, bool raw) {
    std::string field;
    if (!raw && !answer.empty() && std::string_view("=+-@\t\r").find(answer.front()) != std::string_view::npos)
        field += '\'';
    bool needs_quotes = false;
    for (char c : answer) {
        if (c == ',' || c == '"') needs_quotes = true;
        if (c == '"') field += '"';
        field += glyphs(std::string_view(&c, 1));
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

std::string vote_export_row(std::time_t delivered, const VoteAnswers& answers, bool raw) {
    std::string row = vote_export_time(delivered);
    for (const std::string* answer : {&answers.handle, &answers.would_pay, &answers.how_much}) {
        row += ',';
        row += vote_export_field(*answer, raw);
    }
    row += line_end;
    return row;
}

namespace {

// An answer as its group's key: blanks around it dropped, ASCII letters in lower case.
std::string group_key(std::string_view answer) {
    const std::size_t first = answer.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    answer = answer.substr(first, answer.find_last_not_of(' ') - first + 1);
    std::string key(answer);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// The groups of `answers`, largest first (then by their first appearance), each under its most
// frequent spelling (trimmed; the first one met on a tie).
std::vector<VoteTallyRow> groups_of(const std::vector<std::string_view>& answers) {
    struct Group {
        std::size_t count = 0, first = 0;
        std::map<std::string, std::size_t> spellings;
        std::vector<std::string> order;
    };
    std::map<std::string, Group> groups;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        Group& group = groups[group_key(answers[i])];
        if (group.count++ == 0) group.first = i;
        std::string_view spelling = answers[i];
        const std::size_t begin = spelling.find_first_not_of(' ');
        spelling = begin == std::string_view::npos ? std::string_view{}
                                                    : spelling.substr(begin, spelling.find_last_not_of(' ') - begin + 1);
        if (group.spellings[std::string(spelling)]++ == 0) group.order.emplace_back(spelling);
    }
    std::vector<std::pair<std::size_t, VoteTallyRow>> rows;
    for (const auto& [key, group] : groups) {
        std::string best = group.order.front();
        for (const std::string& spelling : group.order)
            if (group.spellings.at(spelling) > group.spellings.at(best)) best = spelling;
        rows.push_back({group.first, VoteTallyRow{best, group.count}});
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        if (a.second.count != b.second.count) return a.second.count > b.second.count;
        return a.first < b.first;
    });
    std::vector<VoteTallyRow> sorted;
    for (auto& row : rows) sorted.push_back(std::move(row.second));
    return sorted;
}

// A share in whole percent, rounded to the nearest.
unsigned percent(std::size_t count, std::size_t total) {
    return total == 0 ? 0 : static_cast<unsigned>((count * 200 + total) / (2 * total));
}

}  // namespace

VoteTally vote_tally(const std::vector<VoteAnswers>& votes) {
    VoteTally tally;
    tally.votes = votes.size();
    std::vector<std::string_view> would_pay, how_much;
    for (const VoteAnswers& vote : votes) {
        would_pay.push_back(vote.would_pay);
        how_much.push_back(vote.how_much);
    }
    tally.would_pay = groups_of(would_pay);
    tally.how_much = groups_of(how_much);
    if (tally.how_much.size() > vote_tally_how_much_rows) tally.how_much.resize(vote_tally_how_much_rows);
    return tally;
}

std::string vote_tally_text(const VoteTally& tally) {
    std::string text = "votes: " + std::to_string(tally.votes) + "\n";
    auto shown = [](const std::string& answer) { return answer.empty() ? std::string("(no answer)") : glyphs(answer); };
    auto line = [&](const VoteTallyRow& row, bool share) {
        std::string name = shown(row.answer);
        // Padded by characters, not bytes: every glyph is one character.
        std::size_t width = row.answer.empty() ? 11 : row.answer.size();
        text += "  " + name;
        for (; width < 34; ++width) text += ' ';
        char numbers[48];
        if (share)
            std::snprintf(numbers, sizeof numbers, " %6zu %4u%%\n", row.count, percent(row.count, tally.votes));
        else
            std::snprintf(numbers, sizeof numbers, " %6zu\n", row.count);
        text += numbers;
    };
    text += "would pay for an ansi:\n";
    for (const VoteTallyRow& row : tally.would_pay) line(row, true);
    text += "how much, the most common answers:\n";
    for (const VoteTallyRow& row : tally.how_much) line(row, false);
    return text;
}

int vote_export_run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                    const VoteTallyPicture& picture, std::time_t now) {
    Choices chosen;
    if (const std::optional<int> status = read_arguments(arguments, chosen, out, err)) return *status;
    if (!chosen.picture.empty() && !picture) {
        err << "quillmere-votes: this build has no pictures (it was built without the rasterizer)\n";
        return 2;
    }
    const std::string& spool = chosen.spool;

    const std::string new_path = spool + "/" + std::string(vote_spool_new);
    const std::string cur_path = spool + "/" + std::string(vote_spool_cur);
    struct stat spool_status {};
    const bool found = stat(spool.c_str(), &spool_status) == 0;
    if (!found || !S_ISDIR(spool_status.st_mode)) {
        err << "quillmere-votes: " << quote_bytes(spool) << ": " << (found ? "not a directory" : std::strerror(errno))
            << "\n";
        return 2;
    }

    // An export that takes holds the spool's lock for its run, so that two never print the same vote.
    int lock = -1;
    if (chosen.take) {
        const std::string lock_path = spool + "/" + lock_name;
        lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, spool_status.st_mode & 0660);
        if (lock < 0) {
            err << "quillmere-votes: " << quote_bytes(lock_path) << ": " << std::strerror(errno) << "\n";
            return 2;
        }
        // Every editor opens the lock for writing (a lock over a network file system needs it), so
        // it has the group's bits whatever the umask of the editor who made it. The editor who
        // owns it sets them; a chmod by its owner, one of the spool's group, keeps the group.
        struct stat lock_status {};
        const mode_t lock_mode = spool_status.st_mode & 0660;
        if (fstat(lock, &lock_status) == 0 && lock_status.st_uid == geteuid() && (lock_status.st_mode & 0777) != lock_mode)
            fchmod(lock, lock_mode);
        if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
            err << "quillmere-votes: " << quote_bytes(spool) << " is busy: another export is taking its votes\n";
            close(lock);
            return 3;
        }
    }
    struct LockHeld {
        int fd;
        ~LockHeld() {
            if (fd >= 0) close(fd);
        }
    } held{lock};

    sweep_leftovers(spool, chosen.take, now, err);

    const int fresh = open(new_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fresh < 0 && errno != ENOENT) {
        err << "quillmere-votes: " << quote_bytes(new_path) << ": " << std::strerror(errno) << "\n";
        return 2;
    }
    // A spool no reader has voted into yet has no new/: no votes, not an error.
    int current = -1;
    if (chosen.take && fresh >= 0) {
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
    std::set<std::string> seen;
    // new/ before cur/: a vote another export moves meanwhile is then met twice, and shown once,
    // rather than not at all. A name in both is one voter's, and the one in new/ is the later vote.
    auto read_directory = [&](const std::string& path, bool in_new) {
        const int directory = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) {
            if (errno == ENOENT) return;
            err << "quillmere-votes: " << quote_bytes(path) << ": " << std::strerror(errno) << "\n";
            status = 1;
            return;
        }
        std::error_code error;
        for (const std::string& name : names_in(path, error)) {
            if (seen.contains(name)) continue;
            Vote vote;
            std::string problem;
            switch (read_vote(directory, name, vote, problem)) {
            case ReadOutcome::vote:
                vote.in_new = in_new;
                seen.insert(name);
                votes.push_back(std::move(vote));
                break;
            case ReadOutcome::skipped:
                break;
            case ReadOutcome::not_a_vote:
            case ReadOutcome::failed:
                err << "quillmere-votes: " << quote_bytes(path + "/" + name) << ": " << problem << "\n";
                status = 1;
                break;
            }
        }
        if (error) {
            err << "quillmere-votes: " << quote_bytes(path) << ": " << error.message() << "\n";
            status = 1;
        }
        close(directory);
    };
    if (fresh >= 0) read_directory(new_path, true);
    if (chosen.all) read_directory(cur_path, false);
    std::sort(votes.begin(), votes.end(), [](const Vote& a, const Vote& b) {
        if (a.delivered != b.delivered) return a.delivered < b.delivered;
        if (a.nanoseconds != b.nanoseconds) return a.nanoseconds < b.nanoseconds;
        return a.name < b.name;
    });

    if (chosen.tally || !chosen.picture.empty()) {
        std::vector<VoteAnswers> answers;
        for (const Vote& vote : votes) answers.push_back(vote.answers);
        const VoteTally tally = vote_tally(answers);
        if (chosen.tally) out << vote_tally_text(tally);
        if (!chosen.picture.empty()) {
            const std::string problem = picture(tally, chosen.picture);
            if (!problem.empty()) {
                err << "quillmere-votes: " << quote_bytes(chosen.picture) << ": " << problem << "\n";
                status = 1;
            }
        }
    } else {
        if (chosen.header) out << vote_export_header;
        bool moved = false;
        for (const Vote& vote : votes) {
            out << vote_export_row(vote.delivered, vote.answers, chosen.raw);
            if (!chosen.take || !vote.in_new) continue;
            // The row must be out before the vote leaves new/: a crash shows it twice, never not at all.
            out.flush();
            if (!out) break;
            if (renameat(fresh, vote.name.c_str(), current, vote.name.c_str()) != 0) {
                err << "quillmere-votes: " << quote_bytes(new_path + "/" + vote.name) << ": " << std::strerror(errno)
                    << "\n";
                status = 1;
                continue;
            }
            moved = true;
        }
        if (moved) {
            fsync(current);
            fsync(fresh);
        }
    }
    out.flush();
    if (!out) {
        err << "quillmere-votes: the output could not be written\n";
        status = 1;
    }
    if (current >= 0) close(current);
    if (fresh >= 0) close(fresh);
    return status;
}
