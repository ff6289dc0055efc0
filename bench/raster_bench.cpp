// SPDX-License-Identifier: MIT
// How long the rasterizer takes for one 720x400 frame, beside the floor of any drawing of it: a
// copy of an image of the same size, measured in the same run. The ratio of the two is printed
// last. The screen is full of varied glyphs and colours, as the pictures and articles are.
//   build/bench/raster_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "raster/raster.h"

namespace {

CellScreen varied_screen() {
    CellScreen cells{};
    unsigned seed = 12345;
    for (Cell& cell : cells) {
        seed = seed * 1103515245u + 12345u;
        cell.ch = static_cast<std::uint8_t>(seed >> 16);
        cell.attr = static_cast<std::uint8_t>(seed >> 8);
    }
    return cells;
}

std::map<std::string, double> nanoseconds;  // per frame, by benchmark

void BM_raster_draw(benchmark::State& state) {
    const CellScreen cells = varied_screen();
    const auto image = std::make_unique<RasterImage>();
    bool phase = true;
    for (auto _ : state) {
        raster_draw(cells, phase, 40, 12, true, *image);
        phase = !phase;
        benchmark::DoNotOptimize(image->data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_raster_draw);

void BM_image_copy(benchmark::State& state) {
    const auto from = std::make_unique<RasterImage>();
    const auto to = std::make_unique<RasterImage>();
    from->fill(0x55);
    for (auto _ : state) {
        std::memcpy(to->data(), from->data(), to->size());
        benchmark::DoNotOptimize(to->data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_image_copy);

// Keeps each benchmark's time per frame so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred) nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (nanoseconds.count("BM_raster_draw") && nanoseconds.count("BM_image_copy") && nanoseconds["BM_image_copy"] > 0)
        std::printf("raster_draw / image copy: %.1f\n", nanoseconds["BM_raster_draw"] / nanoseconds["BM_image_copy"]);
    benchmark::Shutdown();
}
