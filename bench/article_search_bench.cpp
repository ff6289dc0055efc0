// SPDX-License-Identifier: MIT
// How fast the article file gives up its last article: a generated article file of about 200 MB in
// a temporary directory (removed at the end), the search for its last header line, and in the same
// run grep -F -m1 finding that same line; the ratio of the two is printed last. Also the viewer's
// key handling on an article of 150 lines.
//   build/bench/article_search_bench [--benchmark_filter=...] [--size_mb=N]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "article_search_device.h"
#include "articles/article_file.h"
#include "base/pc_keys.h"
#include "screen/console.h"
#include "shell/reader.h"

extern char** environ;

namespace {

const std::string alpha = "\xE0";

std::string header(char id, const std::string& author, const std::string& title, int count) {
    return alpha + alpha + alpha + id + alpha + author + alpha + title + alpha + std::to_string(count) + alpha + "\r\n";
}

// Lines of 40 to 79 visible characters with a colour code now and then, as articles are written.
std::string article(char id, int number, int lines) {
    static const char* words[] = {"the", "scene", "party", "release", "art", "colour", "night", "crew", "board",
                                  "modem", "issue", "reader", "pixel", "font", "demo", "code", "letter", "wild"};
    std::string text = header(id, "Writer " + std::to_string(number % 97), "Article " + std::to_string(number), lines);
    unsigned seed = static_cast<unsigned>(number) * 2654435761u;
    for (int k = 0; k < lines; ++k) {
        std::string line = (k % 5 == 0) ? "|14" : "|07";
        const std::size_t target = 40 + (seed >> 8) % 40;
        while (line.size() < target) {
            seed = seed * 1103515245u + 12345u;
            line += words[(seed >> 16) % (sizeof words / sizeof *words)];
            line += ' ';
        }
        line.resize(target);
        text += line + "\r\n";
    }
    return text;
}

// The two large files: ordinary articles, and one whose text lines are all 79 times the 224 that
// every key is made of; each ends with the one article of id B, the one searched for.
struct BigFile {
    const char* name;
    std::filesystem::path dir;
    std::uint64_t size = 0;
};
std::filesystem::path work_dir, small_dir;
BigFile ordinary{"ordinary", {}, 0}, dense{"dense_224", {}, 0};

void write_big_file(BigFile& big, const std::string& block, std::size_t megabytes) {
    big.dir = work_dir / big.name;
    std::filesystem::create_directory(big.dir);
    const std::filesystem::path path = big.dir / "qm1.dat";
    {
        std::ofstream out(path, std::ios::binary);
        const std::size_t blocks = std::max<std::size_t>(1, megabytes * (1u << 20) / block.size());
        for (std::size_t i = 0; i < blocks; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
        const std::string last = article('B', 999999, 42);
        out.write(last.data(), static_cast<std::streamsize>(last.size()));
    }
    // On disk, so that its pages in the cache are clean and can be dropped for the cold runs.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) {
        std::perror("fsync");
        std::exit(1);
    }
    ::close(fd);
    big.size = std::filesystem::file_size(path);
}

void make_files(std::size_t megabytes) {
    char pattern[] = "/tmp/quillmere-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    work_dir = pattern;
    // Ordinary: articles with ids 1 to 9 and A over and over.
    std::string block;
    for (int n = 0; block.size() < (1u << 20); ++n) block += article("123456789A"[n % 10], n, 10 + n % 60);
    write_big_file(ordinary, block, megabytes);
    block.clear();
    const std::string line = std::string(79, alpha[0]) + "\r\n";
    while (block.size() < (1u << 20)) block += line;
    write_big_file(dense, block, megabytes);

    small_dir = work_dir / "small";
    std::filesystem::create_directory(small_dir);
    std::ofstream small(small_dir / "qm1.dat", std::ios::binary);
    small << article('1', 1, 150);
}

// Drops the file's pages from the page cache (they are clean: no root needed), so that the next
// read comes from the disk.
void drop_cached(const BigFile& big) {
    const int fd = ::open((big.dir / "qm1.dat").c_str(), O_RDONLY);
    if (fd >= 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

long max_rss_kb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void find_last_article(benchmark::State& state, const BigFile& big, bool cold) {
    std::filesystem::current_path(big.dir);
    const long rss_before = max_rss_kb();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            drop_cached(big);
            state.ResumeTiming();
        }
        if (article_file_open() != 0) state.SkipWithError("cannot open the article file");
        const bool found = article_file_find('B');
        article_file_close();
        if (!found) state.SkipWithError("the last article was not found");
        benchmark::DoNotOptimize(header_buffer.view());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big.size));
    state.counters["max_rss_growth_kb"] = static_cast<double>(max_rss_kb() - rss_before);
}

void grep_same_header(benchmark::State& state, const BigFile& big, bool cold) {
    std::filesystem::current_path(big.dir);
    // The key's bytes as they stand in the file; the C locale takes them as plain bytes.
    std::string key = alpha + alpha + alpha + "B" + alpha;
    std::vector<char*> argv = {const_cast<char*>("grep"), const_cast<char*>("-F"), const_cast<char*>("-m1"),
                               const_cast<char*>("--"), key.data(), const_cast<char*>("qm1.dat"), nullptr};
    std::vector<std::string> env_text = {"LC_ALL=C"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LC_", 3) != 0 && std::strncmp(*e, "LANG", 4) != 0) env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            drop_cached(big);
            state.ResumeTiming();
        }
        pid_t pid = 0;
        if (posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), envp.data()) != 0) {
            state.SkipWithError("cannot run grep");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("grep did not find the header");
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big.size));
}

void viewer_keys(benchmark::State& state) {
    std::filesystem::current_path(small_dir);
    const int x = terminal_extended_key;
    std::vector<int> keys = {x | scan::end, x | scan::home};
    for (int i = 0; i < 9; ++i) keys.push_back(x | scan::page_down);
    for (int i = 0; i < 9; ++i) keys.push_back(x | scan::page_up);
    for (int i = 0; i < 134; ++i) keys.push_back(x | scan::down);
    for (int i = 0; i < 134; ++i) keys.push_back(x | scan::up);
    const std::size_t moves = keys.size();
    keys.push_back(key::escape);
    reader_reset();
    for (auto _ : state) {
        bench_device_keys(keys);
        load_article('1');
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * moves));
}

// Keeps the best real time of each benchmark so that the ratio can be printed after them.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const double t = run.GetAdjustedRealTime();
            if (!best_.count(name) || t < best_[name]) best_[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const BigFile* big : {&ordinary, &dense})
            for (const char* cache : {"warm", "cold"}) {
                const std::string which = std::string(big->name) + "/" + cache;
                const auto search = best_.find("find_last_article/" + which);
                const auto grep = best_.find("grep_same_header/" + which);
                if (search != best_.end() && grep != best_.end())
                    std::printf("%s article file of %.1f MB, %s cache: search / grep -F -m1 = %.2f\n", big->name,
                                big->size / 1048576.0, cache, search->second / grep->second);
            }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> best_;
};

}  // namespace

// Each file warm (in the page cache) and cold (dropped before every run, so read from the disk),
// the search and grep taking turns.
void register_searches() {
    for (const BigFile* big : {&ordinary, &dense})
        for (const bool cold : {false, true}) {
            const std::string which = std::string(big->name) + (cold ? "/cold" : "/warm");
            for (const bool grep : {false, true}) {
                auto* b = benchmark::RegisterBenchmark(
                    ((grep ? "grep_same_header/" : "find_last_article/") + which).c_str(),
                    [big, cold, grep](benchmark::State& state) {
                        grep ? grep_same_header(state, *big, cold) : find_last_article(state, *big, cold);
                    });
                b->UseRealTime()->Unit(benchmark::kMillisecond);
                if (cold) b->Iterations(3)->Repetitions(3);
            }
        }
}

BENCHMARK(viewer_keys)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    std::size_t megabytes = 200;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size_mb=", 10) == 0)
            megabytes = static_cast<std::size_t>(std::atol(argv[i] + 10));
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    const std::filesystem::path start = std::filesystem::current_path();
    make_files(megabytes);
    register_searches();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::current_path(start);
    std::filesystem::remove_all(work_dir);
}
