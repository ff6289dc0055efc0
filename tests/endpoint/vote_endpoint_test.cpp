// SPDX-License-Identifier: MIT
// The vote endpoint end to end: lighttpd with the examples' configurations runs quillmere-vote-cgi,
// as CGI and as FastCGI, as www-data where the run is root. Votes sent over HTTP land whole in the spool's new/, byte for
// byte; hostile requests, any number at once among the honest ones, leave nothing; a full disk is
// 503 and nothing torn.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "formats/vote_bytes.h"
#include "lighttpd_server.h"
#include "loopback.h"

namespace {

// Starts a web server over a temporary site and spool, sends it requests, and judges the outcome
// by the reply's status and by what the spool's new/ and tmp/ hold afterwards. Votes are composed
// here, so the bytes sent can be compared with the bytes filed. A test must call start() before it
// sends anything, because server_ is null until then. One list of hostile requests serves two
// tests: one sends them singly and checks each status, the other mixes them among honest votes
// sent at the same time.
std::string vote_bytes(std::string_view handle, std::string_view would_pay = "yes", std::string_view how_much = "5") {
    VoteFileBytes bytes;
    // Composing happens while the constructor's arguments are evaluated, so the buffer is filled
    // before the string copies from it, and the returned length limits the copy to the part in
    // use.
    return std::string(bytes.data(), vote_file_compose(bytes, handle, would_pay, how_much));
}

// Each test runs under both of lighttpd's examples: the endpoint as CGI, and as FastCGI.
class VoteEndpointTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-endpoint-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // mkdtemp makes the directory for its owner alone; the server may run as another user, who
        // has to pass through it to reach the site and the spool.
        chmod(root_.c_str(), 0755);
        std::filesystem::create_directory(root_ / "site");
        // A static file of a vote's size, the endpoint's peer.
        std::ofstream(root_ / "site" / "static.bin", std::ios::binary) << vote_bytes("static");
    }
    void TearDown() override {
        // The server goes first, so that it no longer uses the spool when that is unmounted. The
        // unmount comes before the removal, because a mount point cannot be removed. MNT_DETACH
        // lets the unmount succeed even if something still has a file open there.
        server_.reset();
        if (mounted_) umount2(spool().c_str(), MNT_DETACH);
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    std::filesystem::path spool() const { return root_ / "spool"; }

    // Makes a spool the server's user owns, its group sharing it, setgid, and starts the server;
    // false with the reason when it cannot run here. (The examples' one spool for the door and
    // the web, with its access control list, is the door example's test's.)
    bool start(std::string& why_not) {
        uid_t uid = 0;
        gid_t gid = 0;
        if (!lighttpd_user(uid, gid, why_not)) return false;
        // A spool that exists already is accepted: the full-disk test has mounted its tmpfs there
        // by now, and the owner and mode below then apply to the mounted root.
        std::filesystem::create_directories(spool());
        // In 02770 the leading 2 is setgid, which gives entries made inside the spool's group;
        // owner and group have full access, others none.
        if (chown(spool().c_str(), uid, gid) != 0 || chmod(spool().c_str(), 02770) != 0) {
            why_not = "could not give the spool to the server's user";
            return false;
        }
        // GetParam() is the name of the example configuration under doc/, the one thing that
        // differs between the two runs of each test.
        server_ = LighttpdServer::start({std::string(QUILLMERE_SOURCE_DIR "/doc/") + GetParam(), QUILLMERE_VOTE_CGI,
                                         spool(), root_ / "site"},
                                        why_not);
        return server_ != nullptr;
    }
    // A missing subdirectory gives an empty list instead of an exception, so tmp/ can be checked
    // even if nothing has created it. Directory order is unspecified, so several votes have to be
    // compared without regard to order.
    std::vector<std::string> votes_in(const char* sub) const {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(spool() / sub, error))
            found.push_back(loopback_read_file(entry.path()));
        return found;
    }
    // Each extra header must bring its own CRLF, as the Origin line in the first test does.
    HttpReply send_vote(const std::string& body, const std::string& more_headers = {}) const {
        return http_exchange(server_->port(), http_post_request("/vote", body, "application/octet-stream", more_headers));
    }

    std::filesystem::path root_;
    std::unique_ptr<LighttpdServer> server_;
    // Set as soon as the tmpfs is mounted, so that TearDown unmounts it even when the test is
    // skipped or fails after that.
    bool mounted_ = false;
};

// The hostile requests: each is refused, and none leaves anything in the spool.
struct Hostile {
    const char* name;
    std::string request;
    // How many bytes of the request to send; npos stands for the whole of it.
    std::size_t stop_after;
};
// The order is part of the contract: the first test pairs these entries with its expected statuses
// by index, so a new entry needs its counterpart at the same place there.
std::vector<Hostile> hostile_requests() {
    // The handle doubles as a marker: a reply whose body contains "hostile" has repeated the
    // request.
    const std::string vote = vote_bytes("hostile");
    const std::size_t all = std::string::npos;
    const std::string get = "GET /vote HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // HTTP/1.0 has no chunked encoding, so without a Content-Length nothing tells the server how
    // long the body is.
    std::string no_length = "POST /vote HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n\r\n" + vote;
    std::string malformed = vote;
    // Turns "=[handle" into "=(handle": one byte differs and the length stays the same, so the
    // refusal is for the format and not for the size.
    malformed.replace(malformed.find("=[handle"), 2, "=(");
    return {
        {"GET", get, all},
        {"a form's type", http_post_request("/vote", vote, "application/x-www-form-urlencoded"), all},
        {"no type", http_post_request("/vote", vote, ""), all},
        {"oversize", http_post_request("/vote", vote + std::string(2000, 'x'), "application/octet-stream"), all},
        {"no length", no_length, all},
        {"malformed bytes", http_post_request("/vote", malformed, "application/octet-stream"), all},
        {"a foreign Origin", http_post_request("/vote", vote, "application/octet-stream", "Origin: https://evil.example\r\n"), all},
        {"a body that stops short", http_post_request("/vote", vote, "application/octet-stream"),
         http_post_request("/vote", vote, "application/octet-stream").size() - 200},
    };

}

TEST_P(VoteEndpointTest, AVoteLandsWholeAndEveryHostileRequestIsRefused) {
    std::string why_not;
    if (!start(why_not)) GTEST_SKIP() << why_not;
    const std::string vote = vote_bytes("reader", "Yes, gladly", "5 dollars");
    // The server's own origin has to be accepted and named in the reply; the foreign Origin in the
    // hostile list is the opposite case.
    const HttpReply sent = send_vote(vote, "Origin: " + server_->origin() + "\r\n");
    EXPECT_EQ(sent.status, 201) << sent.head << sent.body << server_->error_log();
    EXPECT_NE(sent.head.find("Access-Control-Allow-Origin: " + server_->origin()), std::string::npos) << sent.head;
    const std::vector<std::string> filed = votes_in("new");
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed[0], vote);
    // The editors' group reads and removes it, whoever delivered it.
    struct stat file {}, spool_status {};
    // The size check above guarantees an entry, so the iterator may be dereferenced.
    const auto entry = *std::filesystem::directory_iterator(spool() / "new");
    ASSERT_EQ(stat(entry.path().c_str(), &file), 0);
    ASSERT_EQ(stat(spool().c_str(), &spool_status), 0);
    EXPECT_EQ(file.st_mode & 0777, 0660u);
    EXPECT_EQ(file.st_gid, spool_status.st_gid);
    EXPECT_EQ(file.st_uid, server_->uid());
    // Cleared away so that the check after the hostile requests can demand an empty new/.
    std::filesystem::remove(entry.path());

    struct Expected {
        const char* name;
        std::set<int> statuses;
    };
    const std::vector<Hostile> hostile = hostile_requests();
    const Expected expected[] = {{"GET", {405}}, {"a form's type", {415}}, {"no type", {415}}, {"oversize", {413}},
                                 {"no length", {411}}, {"malformed bytes", {400}}, {"a foreign Origin", {403}},
                                 {"a body that stops short", {0, 400, 408}}};
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(hostile[i].name);
        const HttpReply reply = http_exchange(server_->port(), hostile[i].request, hostile[i].stop_after);
        EXPECT_TRUE(expected[i].statuses.contains(reply.status)) << reply.status << "\n" << reply.head << reply.body;
        EXPECT_EQ(reply.body.find("hostile"), std::string::npos) << "no answer repeats the body";
    }
    EXPECT_TRUE(votes_in("new").empty());
    EXPECT_TRUE(votes_in("tmp").empty());
}

TEST_P(VoteEndpointTest, TwoHundredVotesAtOnceAmongFiftyHostileRequestsLeaveExactlyTheTwoHundred) {
    std::string why_not;
    if (!start(why_not)) GTEST_SKIP() << why_not;
    const std::vector<Hostile> hostile = hostile_requests();
    // With eight hostile requests taken in turn, fifty attacks send the first two seven times and
    // the other six six times.
    constexpr int honest = 200, attacks = 50;
    std::vector<std::string> votes;
    // The index in the handle makes every vote different, so a lost vote cannot be masked by a
    // duplicate of another.
    for (int i = 0; i < honest; ++i) votes.push_back(vote_bytes("voter" + std::to_string(i), i % 2 ? "yes" : "no", std::to_string(i)));
    // Sized before the threads start and never resized, with one element per thread, so the writes
    // need no lock. The joins come before the first read.
    std::vector<int> statuses(honest + attacks, -1);
    std::atomic<int> ready{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < honest + attacks; ++i) {
        // The index is captured by value because the loop changes i while the threads run.
        clients.emplace_back([&, i] {
            // Each thread counts itself in and then spins until all 250 are there, so the requests
            // start together and not in the order the threads were created.
            ++ready;
            while (ready.load() < honest + attacks) std::this_thread::yield();
            if (i < honest) {
                statuses[static_cast<std::size_t>(i)] =
                    http_exchange(server_->port(), http_post_request("/vote", votes[static_cast<std::size_t>(i)], "application/octet-stream")).status;
            } else {
                const Hostile& attack = hostile[static_cast<std::size_t>(i - honest) % hostile.size()];
                statuses[static_cast<std::size_t>(i)] = http_exchange(server_->port(), attack.request, attack.stop_after).status;
            }
        });
    }
    for (std::thread& client : clients) client.join();
    for (int i = 0; i < honest; ++i) EXPECT_EQ(statuses[static_cast<std::size_t>(i)], 201) << "vote " << i;
    for (int i = honest; i < honest + attacks; ++i) EXPECT_NE(statuses[static_cast<std::size_t>(i)], 201) << "attack " << i;
    const std::vector<std::string> filed = votes_in("new");
    EXPECT_EQ(filed.size(), static_cast<std::size_t>(honest));
    EXPECT_EQ(std::multiset<std::string>(filed.begin(), filed.end()), std::multiset<std::string>(votes.begin(), votes.end()))
        << "each vote whole, once, and nothing else";
    EXPECT_TRUE(votes_in("tmp").empty());
}

TEST_P(VoteEndpointTest, AFullSpoolIsAServiceUnavailableAndNothingTorn) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting the small tmpfs a full disk is made of needs root";
    // The mount point has to exist before the mount, and the mount has to come before start(), so
    // that the server works in the small file system from the beginning.
    std::filesystem::create_directories(spool());
    // 16 pages, and inodes for a few dozen files.
    if (mount("quillmere-full", spool().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,nr_inodes=40,mode=2770") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
    mounted_ = true;
    std::string why_not;
    if (!start(why_not)) GTEST_SKIP() << why_not;
    int delivered = 0, refused = 0;
    // Each vote file needs an inode and there are only 40, so 60 attempts are enough to fill the
    // spool even if its pages lasted. Going on to three refusals shows that the endpoint still
    // answers after the first one.
    for (int i = 0; i < 60 && refused < 3; ++i) {
        const HttpReply reply = send_vote(vote_bytes("filler" + std::to_string(i)));
        if (reply.status == 201) {
            ++delivered;
        } else {
            EXPECT_EQ(reply.status, 503) << reply.head << reply.body;
            ++refused;
        }
    }
    EXPECT_GT(delivered, 0);
    EXPECT_EQ(refused, 3) << "the disk was never full";
    EXPECT_NE(server_->error_log().find("the disk is full"), std::string::npos) << server_->error_log();
    const std::vector<std::string> filed = votes_in("new");
    // Equal counts mean that each 201 left a file and no 503 did; the parse below then shows that
    // each file is complete.
    EXPECT_EQ(filed.size(), static_cast<std::size_t>(delivered));
    for (const std::string& vote : filed) EXPECT_TRUE(vote_file_parse_exact(vote).has_value()) << "a vote torn";
    EXPECT_TRUE(votes_in("tmp").empty());
}

INSTANTIATE_TEST_SUITE_P(Examples, VoteEndpointTest, ::testing::Values("lighttpd-vote.conf", "lighttpd-vote-fastcgi.conf"),
                         [](const auto& info) {
                             // Test names may not contain the dots and dashes of the configuration
                             // names, so each is mapped to a plain word.
                             return std::string(info.param).find("fastcgi") == std::string::npos ? "cgi" : "fastcgi";
                         });

}  // namespace
