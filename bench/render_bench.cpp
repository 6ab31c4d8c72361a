// Cost of one terminal frame: bytes written and time to build them, for a one-cell change, a
// one-row change and a whole new screen, against a full repaint of the same screen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "platform/terminal_render.h"

namespace {

constexpr int ROWS = 25;
constexpr int CELLS = ROWS * SCREEN_COLS;

RenderState state;
OutputBuffer out;
uint16_t screens[2][CELLS];

void make_screens() {
    std::mt19937 rng(7);
    for (auto& screen : screens) {
        for (uint16_t& cell : screen) {
            // Mostly text in a few colours, as the programs' screens are.
            const uint16_t attr = rng() % 8 == 0 ? 0x70 : rng() % 4 == 0 ? 0x1E : 0x07;
            cell = static_cast<uint16_t>(attr << 8 | (0x20 + rng() % 95));
        }
    }
}

const CursorView CURSOR{12, 40, CursorShape::Underline};

// Renders frames that alternate between the screen and a copy changed by `change`.
template <typename Change>
void run_frames(benchmark::State& bench, Change change, bool repaint) {
    make_screens();
    static uint16_t frames[2][CELLS];
    for (int i = 0; i < CELLS; ++i)
        frames[0][i] = frames[1][i] = screens[0][i];
    change(frames[1]);
    reset_render_state(state, xterm_render_options(true));
    clear_output(out);
    render_screen(state, frames[0], ROWS, CURSOR, false, out);
    long long bytes = 0;
    int frame = 0;
    for (auto _ : bench) {
        frame ^= 1;
        clear_output(out);
        if (repaint)
            forget_shown(state);
        render_screen(state, frames[frame], ROWS, CURSOR, false, out);
        bytes += out.length;
        benchmark::DoNotOptimize(out.bytes);
    }
    bench.counters["bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(bench.iterations()));
}

void BM_NoChange(benchmark::State& bench) {
    run_frames(
        bench, [](uint16_t*) {}, false);
}

void BM_OneCell(benchmark::State& bench) {
    run_frames(
        bench, [](uint16_t* s) { s[12 * SCREEN_COLS + 39] ^= 0x0001; }, false);
}

void BM_OneRow(benchmark::State& bench) {
    run_frames(
        bench,
        [](uint16_t* s) {
            for (int c = 0; c < SCREEN_COLS; ++c)
                s[5 * SCREEN_COLS + c] = screens[1][c];
        },
        false);
}

void BM_NewScreen(benchmark::State& bench) {
    run_frames(
        bench,
        [](uint16_t* s) {
            for (int i = 0; i < CELLS; ++i)
                s[i] = screens[1][i];
        },
        false);
}

void BM_FullRepaint(benchmark::State& bench) {
    run_frames(
        bench, [](uint16_t*) {}, true);
}

}  // namespace

BENCHMARK(BM_NoChange);
BENCHMARK(BM_OneCell);
BENCHMARK(BM_OneRow);
BENCHMARK(BM_NewScreen);
BENCHMARK(BM_FullRepaint);
BENCHMARK_MAIN();
