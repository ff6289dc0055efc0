// SPDX-License-Identifier: MIT
// The vote endpoint under load: quillmere-vote-cgi behind Debian's lighttpd (the tests' server,
// configured with doc/lighttpd-vote.conf), 50 clients at once each sending votes one after another,
// beside the same clients fetching a static file of a vote's size from the same server, and beside
// the least CGI program there is (bench/cgi_floor.cpp) in the endpoint's place on a second server,
// the floor of any CGI program. Rounds of the three alternate so that the machine's noise falls on
// all; the figures are the medians over the rounds. Prints a table in Markdown: requests a second,
// the median and the 99th percentile of a request's time, and the p99s as multiples of the static
// file's.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/vote_bytes.h"
#include "lighttpd_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// The rate and the times cover failed requests too, since a wrong status is counted in `failures`
// but its time is kept.
struct Round {
    double per_second = 0, p50_ms = 0, p99_ms = 0;
    int failures = 0;
};

// `clients` clients at once, `each` requests apiece; `request(client, i)` gives a request's bytes and
// `expected` the status it must get.
template <typename Request>
Round run_round(int port, int clients, int each, int expected, Request request) {
    // One list per client, all made before any thread starts: each thread appends only to its own
    // list, so the lists need no lock.
    std::vector<std::vector<double>> times(static_cast<std::size_t>(clients));
    std::atomic<int> failures{0}, ready{0};
    std::vector<std::thread> threads;
    // Taken before the threads exist, so the rate also bears the cost of starting them and of the
    // wait until all are ready; the times of single requests do not.
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            // Each client reports in and then yields until all have, so no request goes out before
            // the last thread is running and the load is at full width from the first one.
            ++ready;
            while (ready.load() < clients) std::this_thread::yield();
            for (int i = 0; i < each; ++i) {
                // Composed before the clock is read, so that building the request does not count
                // in its time.
                const std::string bytes = request(c, i);
                const auto before = Clock::now();
                const HttpReply reply = http_exchange(port, bytes);
                times[static_cast<std::size_t>(c)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - before).count());
                if (reply.status != expected) ++failures;
            }
        });
    }
    // The lists may be read only after every join; until then the clients may still be appending.
    for (std::thread& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const auto& list : times) all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    Round round;
    round.per_second = static_cast<double>(all.size()) / seconds;
    // Indexes into the sorted times, which must not be empty. With 50 clients of 40 requests there
    // are 2000: the median is at index 1000 and the 99th percentile at 2000 * 99 / 100 = 1980,
    // leaving 19 slower ones above it.
    round.p50_ms = all[all.size() / 2];
    round.p99_ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    round.failures = failures;
    return round;
}

// Sorts its own copy, so the caller's list keeps the order of the rounds. Needs at least one
// value; for an even count it takes the upper of the middle two, as index 2 of 4.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

// Exits with 2 on wrong usage, and with 1 when the set-up fails, a request gets the wrong status
// or the filed votes do not add up. The speeds never change the exit status.
int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: vote_endpoint_bench EXAMPLE CGI FLOOR_CGI FASTCGI_EXAMPLE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 5 ? std::atoi(argv[5]) : 5;
    // 2000 requests of each kind in a round, and four kinds in a round.
    constexpr int clients = 50, each = 40;
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-endpoint-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const std::filesystem::path root = pattern;
    // mkdtemp makes the directory for its owner alone; the server's account has to pass through it
    // to reach the site and the spools.
    chmod(root.c_str(), 0755);
    std::filesystem::create_directories(root / "site");
    std::filesystem::create_directories(root / "spool");
    VoteFileBytes bytes;
    // A real vote serves as the static file, so both transfers carry the same payload size; the
    // same bytes are later the body sent to the floor program.
    const std::size_t size = vote_file_compose(bytes, "static", "yes", "5");
    std::ofstream(root / "site" / "static.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    uid_t uid = 0;
    gid_t gid = 0;
    std::string why_not;
    // The order matters: the lookup fills `uid` and `gid` before chown uses them. Mode 02770 shuts
    // out other accounts, and its setgid bit gives new entries the spool's group.
    if (!lighttpd_user(uid, gid, why_not) || chown((root / "spool").c_str(), uid, gid) != 0 ||
        chmod((root / "spool").c_str(), 02770) != 0) {
        std::fprintf(stderr, "vote_endpoint_bench: no server: %s\n", why_not.c_str());
        std::filesystem::remove_all(root);
        return 1;
    }
    // Declared outside the block so that it outlives the servers, which are destroyed at the
    // block's end, before the directory they use is removed.
    int status = 0;
    {
        auto server = LighttpdServer::start({std::filesystem::absolute(argv[1]).string(),
                                             std::filesystem::absolute(argv[2]).string(), root / "spool", root / "site"},
                                            why_not);
        std::filesystem::create_directories(root / "floor-spool");
        // Each server is started only if the one before it came up, so `why_not` still holds the
        // first failure's message when it is printed.
        auto floor = server ? LighttpdServer::start({std::filesystem::absolute(argv[1]).string(),
                                                     std::filesystem::absolute(argv[3]).string(), root / "floor-spool",
                                                     root / "site"},
                                                    why_not)
                            : nullptr;
        std::filesystem::create_directories(root / "fastcgi-spool");
        // Dropping the floor server here also skips the FastCGI start and leads into the common
        // failure exit below.
        if (chown((root / "fastcgi-spool").c_str(), uid, gid) != 0) floor.reset();
        // The same vote program as the first server's, under the other configuration and with its
        // own spool, so that its votes are counted apart from the first server's handles.
        auto fastcgi = floor ? LighttpdServer::start({std::filesystem::absolute(argv[4]).string(),
                                                      std::filesystem::absolute(argv[2]).string(),
                                                      root / "fastcgi-spool", root / "site"},
                                                     why_not)
                             : nullptr;
        if (!server || !floor || !fastcgi) {
            std::fprintf(stderr, "vote_endpoint_bench: no server: %s\n", why_not.c_str());
            std::filesystem::remove_all(root);
            return 1;
        }
        const std::string get = "GET /static.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        std::vector<double> vote_rate, vote_p50, vote_p99, static_rate, static_p50, static_p99, floor_rate, floor_p50,
            floor_p99, fast_rate, fast_p50, fast_p99;
        int failures = 0;
        for (int r = 0; r < rounds; ++r) {
            // Round, client and request number make each handle unique, such as r0c3i7, so no two
            // votes in this spool share one.
            const Round votes = run_round(server->port(), clients, each, 201, [&](int c, int i) {
                VoteFileBytes vote;
                char handle[32];
                std::snprintf(handle, sizeof handle, "r%dc%di%d", r, c, i);
                const std::size_t length = vote_file_compose(vote, handle, "yes", "5");
                return http_post_request("/vote", std::string(vote.data(), length), "application/octet-stream");
            });
            const Round files = run_round(server->port(), clients, each, 200, [&](int, int) { return get; });
            const Round least = run_round(floor->port(), clients, each, 201, [&](int, int) {
                return http_post_request("/vote", std::string(bytes.data(), size), "application/octet-stream");
            });
            const Round fast = run_round(fastcgi->port(), clients, each, 201, [&](int c, int i) {
                VoteFileBytes vote;
                char handle[32];
                std::snprintf(handle, sizeof handle, "f%dc%di%d", r, c, i);
                const std::size_t length = vote_file_compose(vote, handle, "yes", "5");
                return http_post_request("/vote", std::string(vote.data(), length), "application/octet-stream");
            });
            fast_rate.push_back(fast.per_second);
            fast_p50.push_back(fast.p50_ms);
            fast_p99.push_back(fast.p99_ms);
            floor_rate.push_back(least.per_second);
            floor_p50.push_back(least.p50_ms);
            floor_p99.push_back(least.p99_ms);
            vote_rate.push_back(votes.per_second);
            vote_p50.push_back(votes.p50_ms);
            vote_p99.push_back(votes.p99_ms);
            static_rate.push_back(files.per_second);
            static_p50.push_back(files.p50_ms);
            static_p99.push_back(files.p99_ms);
            failures += votes.failures + files.failures + least.failures + fast.failures;
        }
        std::size_t filed = 0;
        for (const char* spool : {"spool", "fastcgi-spool"}) {
            // With an error code the iterator does not throw: a missing directory counts as no
            // votes, and the total below then falls short.
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(root / spool / "new", error)) {
                (void)entry;
                ++filed;
            }
        }
        std::printf("## The vote endpoint under lighttpd, %d clients at once\n\n", clients);
        std::printf("%d rounds of %d requests each way, medians over the rounds; %zu votes filed, %d failed requests.\n\n",
                    rounds, clients * each, filed, failures);
        std::printf("| | requests/s | p50 ms | p99 ms |\n|---|---:|---:|---:|\n");
        std::printf("| POST /vote (quillmere-vote-cgi) | %.0f | %.2f | %.2f |\n", median(vote_rate), median(vote_p50),
                    median(vote_p99));
        std::printf("| GET a static file of %zu bytes | %.0f | %.2f | %.2f |\n", size, median(static_rate),
                    median(static_p50), median(static_p99));
        std::printf("| POST to the least CGI program (the floor of any) | %.0f | %.2f | %.2f |\n", median(floor_rate),
                    median(floor_p50), median(floor_p99));
        std::printf("| POST /vote (quillmere-vote-cgi as FastCGI, 4 programs) | %.0f | %.2f | %.2f |\n",
                    median(fast_rate), median(fast_p50), median(fast_p99));
        // Each multiple divides one median by another, so its two figures may come from different
        // rounds.
        std::printf("\nThe endpoint's p99 is %.2fx the static file's as CGI (target: at most 3x), %.2fx as FastCGI; the "
                    "least CGI program's is %.2fx.\n",
                    median(vote_p99) / median(static_p99), median(fast_p99) / median(static_p99),
                    median(floor_p99) / median(static_p99));
        // The 2 stands for the two spools counted above; the floor program's requests are left
        // out. Five rounds must file 2 * 5 * 50 * 40 = 20000 votes, which also catches a vote that
        // was answered with 201 but never filed.
        if (failures > 0 || filed != static_cast<std::size_t>(2 * rounds * clients * each)) status = 1;
    }
    std::filesystem::remove_all(root);
    return status;
}
