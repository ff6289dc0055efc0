// SPDX-License-Identifier: MIT
// The vote endpoint's rules, request by request: each kind of request and what it answers, what
// reaches the spool (a vote whole in new/, or nothing), and that no answer repeats the body.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "formats/vote_bytes.h"
#include "vote_cgi.h"

namespace {

// The composer's return value becomes the string's length, so the bytes are taken by count and a
// NUL among them would not end the string early.
std::string vote_bytes(std::string_view handle, std::string_view would_pay = "yes", std::string_view how_much = "5") {
    VoteFileBytes bytes;
    return std::string(bytes.data(), vote_file_compose(bytes, handle, would_pay, how_much));
}

// The environment the server would give, for one request.
std::map<std::string, std::string> request_environment;
// Answers as getenv does: nullptr for a name that is not set, but an empty string for one set to
// nothing, which is how the rows for a missing and for an empty length differ. The pointer leads
// into request_environment and holds only until that map is next changed.
const char* lookup(const char* name) {
    const auto found = request_environment.find(name);
    return found == request_environment.end() ? nullptr : found->second.c_str();
}

// Gives each test a fresh temporary directory with an empty spool/ in it. Neither new/ nor tmp/ is
// made here, so a vote found in new/ also shows that the code under test made the subdirectory
// itself.
class VoteCgiTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-cgi-XXXXXX").string();
        // mkdtemp writes the name it picked over the X's in place, so it needs the string's own
        // buffer, and root_ can be set only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        std::filesystem::create_directory(spool());
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path spool() const { return root_ / "spool"; }
    std::vector<std::string> votes_in(const char* sub) const {
        std::vector<std::string> found;
        std::error_code error;
        // With an error_code, a directory that does not exist gives an empty range instead of an
        // exception. A refused request may leave the spool without new/ or tmp/, and that has to
        // read as no votes. The order of the results is the file system's.
        for (const auto& entry : std::filesystem::directory_iterator(spool() / sub, error)) {
            std::ifstream in(entry.path(), std::ios::binary);
            found.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return found;
    }
    // Answers one request whose body is `body` (only the first `sent` bytes of it arrive).
    std::string answer(std::map<std::string, std::string> environment, const std::string& body,
                       std::size_t sent = std::string::npos, std::string* log = nullptr) {
        // The whole map is replaced, so no variable of an earlier request lingers into this one.
        request_environment = std::move(environment);
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        const std::string arriving = body.substr(0, std::min(sent, body.size()));
        // The body is written before anything reads it, on this one thread, so it has to fit the
        // pipe's capacity; a larger one would block here.
        EXPECT_EQ(write(ends[1], arriving.data(), arriving.size()), static_cast<ssize_t>(arriving.size()));
        // Closing the write end gives the reader its end of file after the last byte. Left open, a
        // body shorter than its CONTENT_LENGTH would keep the reader waiting for the rest.
        close(ends[1]);
        std::string told;
        const std::string reply = vote_cgi_answer(lookup, ends[0], told);
        close(ends[0]);
        if (log) *log = told;
        return reply;
    }
    std::filesystem::path root_;
};

// The environment of a POST of `body` as a vote, with changes.
std::map<std::string, std::string> post(const std::filesystem::path& spool, const std::string& body,
                                        std::map<std::string, std::string> changes = {}) {
    // The declared length is that of the full body even when answer() lets fewer bytes arrive;
    // that mismatch makes the vote cut short. HTTP_ORIGIN is absent unless a test adds it.
    std::map<std::string, std::string> environment = {
        {"REQUEST_METHOD", "POST"},
        {"CONTENT_LENGTH", std::to_string(body.size())},
        {"CONTENT_TYPE", "application/octet-stream"},
        {"QUILLMERE_VOTE_SPOOL", spool.string()},
        {"QUILLMERE_SITE_ORIGIN", "https://quillmere.example"},
    };
    for (auto& [name, value] : changes) {
        // "(none)" unsets a variable, so lookup() gives nullptr for it, while an empty value stays
        // set and comes back as an empty string.
        if (value == "(none)")
            environment.erase(name);
        else
            environment[name] = value;
    }
    return environment;
}

TEST_F(VoteCgiTest, EachRequestHasItsAnswerAndOnlyAVoteReachesTheSpool) {
    const std::string vote = vote_bytes("secret-handle");
    std::string too_long = vote_bytes("h");
    // The handle is widened in the composed bytes, its one h becoming 18, so the lines around it
    // stay as they were and the answer's length is all that is wrong.
    too_long.replace(too_long.find("=[handle: h"), 11, "=[handle: " + std::string(18, 'h'));
    std::string lower = vote;
    // Neither the handle nor the answers hold a capital Q, so the first one found belongs to the
    // form's fixed text, and one letter's case is enough to spoil it.
    lower[lower.find('Q')] = 'q';
    struct Row {
        const char* name;
        std::map<std::string, std::string> changes;
        std::string body;
        std::size_t sent;
        const char* status;
        bool filed;
    };
    const std::size_t all = std::string::npos;
    // Each row changes post()'s accepted request in one respect, so its status can be put down to
    // that change. The origin ending in .example.evil begins with the site's whole origin and
    // would pass a comparison by prefix. The length of twenty digits is more than 64 bits hold (at
    // most 18446744073709551615), so it has to count as too large and not wrap round to a small
    // number.
    const Row rows[] = {
        {"a vote from the site", {{"HTTP_ORIGIN", "https://quillmere.example"}}, vote, all, "201 Created", true},
        {"a vote from no browser", {}, vote, all, "201 Created", true},
        {"a vote with a type's parameter", {{"CONTENT_TYPE", "Application/Octet-Stream; x=1"}}, vote, all, "201 Created", true},
        {"a vote from any site where none is set", {{"QUILLMERE_SITE_ORIGIN", "(none)"}, {"HTTP_ORIGIN", "https://elsewhere.example"}},
         vote, all, "201 Created", true},
        {"GET", {{"REQUEST_METHOD", "GET"}}, vote, all, "405 Method Not Allowed", false},
        {"PUT", {{"REQUEST_METHOD", "PUT"}}, vote, all, "405 Method Not Allowed", false},
        {"no method", {{"REQUEST_METHOD", "(none)"}}, vote, all, "405 Method Not Allowed", false},
        {"a foreign Origin", {{"HTTP_ORIGIN", "https://evil.example"}}, vote, all, "403 Forbidden", false},
        {"the site's name as a foreign origin's prefix", {{"HTTP_ORIGIN", "https://quillmere.example.evil"}}, vote, all,
         "403 Forbidden", false},
        {"no length", {{"CONTENT_LENGTH", "(none)"}}, vote, all, "411 Length Required", false},
        {"an empty length", {{"CONTENT_LENGTH", ""}}, vote, all, "411 Length Required", false},
        {"a length that is no number", {{"CONTENT_LENGTH", "7e2"}}, vote, all, "400 Bad Request", false},
        {"a length past any vote", {{"CONTENT_LENGTH", std::to_string(vote_file_largest_size + 1)}}, vote, all,
         "413 Content Too Large", false},
        {"a length of twenty digits", {{"CONTENT_LENGTH", "99999999999999999999"}}, vote, all, "413 Content Too Large", false},
        {"no type", {{"CONTENT_TYPE", "(none)"}}, vote, all, "415 Unsupported Media Type", false},
        {"a form's type", {{"CONTENT_TYPE", "application/x-www-form-urlencoded"}}, vote, all, "415 Unsupported Media Type", false},
        {"bytes that are no vote", {}, "handle=me&pay=yes", all, "400 Bad Request", false},
        {"an answer longer than the form takes", {}, too_long, all, "400 Bad Request", false},
        {"a fixed line changed", {}, lower, all, "400 Bad Request", false},
        {"a vote cut short on the way", {}, vote, 300, "400 Bad Request", false},
        {"no spool set", {{"QUILLMERE_VOTE_SPOOL", "(none)"}}, vote, all, "503 Service Unavailable", false},
        {"a spool that is not there", {{"QUILLMERE_VOTE_SPOOL", "/nonexistent/spool"}}, vote, all, "503 Service Unavailable", false},
        {"a reserve that is no number", {{"QUILLMERE_VOTE_RESERVE", "lots"}}, vote, all, "503 Service Unavailable", false},
        {"a reserve more than the disk has free", {{"QUILLMERE_VOTE_RESERVE", "90"}}, vote, all, "503 Service Unavailable", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The spool starts empty for each row, or a vote filed by one row would be counted in the
        // next.
        std::filesystem::remove_all(spool());
        std::filesystem::create_directory(spool());
        std::map<std::string, std::string> environment = post(spool(), row.body, row.changes);
        const std::string reply = answer(environment, row.body, row.sent);
        // The line end is part of what is compared, so the status has to match to its last
        // character.
        EXPECT_TRUE(reply.starts_with(std::string("Status: ") + row.status + "\r\n")) << reply;
        EXPECT_EQ(reply.find("secret-handle"), std::string::npos) << "no answer repeats the body";
        EXPECT_EQ(reply.find("evil"), std::string::npos) << "nor a foreign origin";
        const std::vector<std::string> filed = votes_in("new");
        if (row.filed) {
            // Fatal, because the next line reads filed[0]; a failure here also ends the test
            // before the remaining rows.
            ASSERT_EQ(filed.size(), 1u);
            EXPECT_EQ(filed[0], vote) << "the vote's bytes as sent";
        } else {
            EXPECT_TRUE(filed.empty());
        }
        // Holds for accepted and refused requests alike: tmp/ is either missing or empty, so no
        // half-made delivery stays behind.
        EXPECT_TRUE(votes_in("tmp").empty());
    }
}

TEST_F(VoteCgiTest, TheSitesOriginIsNamedBackAndPreflightsAreAnswered) {
    const std::string vote = vote_bytes("me");
    const std::string sent = answer(post(spool(), vote, {{"HTTP_ORIGIN", "https://quillmere.example"}}), vote);
    // The line ends on both sides make this a whole header line, so a longer origin or a header
    // whose name merely ends this way does not match.
    EXPECT_NE(sent.find("\r\nAccess-Control-Allow-Origin: https://quillmere.example\r\n"), std::string::npos) << sent;
    const std::string preflight = answer(post(spool(), "", {{"REQUEST_METHOD", "OPTIONS"}, {"HTTP_ORIGIN", "https://quillmere.example"}}), "");
    EXPECT_TRUE(preflight.starts_with("Status: 204 No Content\r\n")) << preflight;
    EXPECT_NE(preflight.find("Access-Control-Allow-Headers: Content-Type\r\n"), std::string::npos) << preflight;
    // A preflight from elsewhere is refused as an unsupported method, and without any
    // Access-Control header the browser has no permission to act on.
    const std::string foreign = answer(post(spool(), "", {{"REQUEST_METHOD", "OPTIONS"}, {"HTTP_ORIGIN", "https://evil.example"}}), "");
    EXPECT_TRUE(foreign.starts_with("Status: 405 ")) << foreign;
    EXPECT_EQ(foreign.find("Access-Control"), std::string::npos) << foreign;
}

TEST_F(VoteCgiTest, AFailedDeliveryIsToldToTheServersLogWithItsCause) {
    const std::string vote = vote_bytes("me");
    std::string log;
    // The directory "missing" is never created, so a well-formed vote gets as far as delivery and
    // fails there. The one failure then yields two texts: the log names the path and the system's
    // error, while the reply carries just the status and must not show the path.
    const std::string reply = answer(post(spool(), vote, {{"QUILLMERE_VOTE_SPOOL", (root_ / "missing").string()}}), vote,
                                     std::string::npos, &log);
    EXPECT_TRUE(reply.starts_with("Status: 503 ")) << reply;
    EXPECT_NE(log.find("could not be delivered into " + (root_ / "missing").string() + " (error 2 at 0003:0010): No such file"),
              std::string::npos) << log;
    EXPECT_EQ(reply.find(root_.string()), std::string::npos) << "the spool's place stays on the server";
}

}  // namespace
