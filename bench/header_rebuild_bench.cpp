// Speed and accuracy of the header rebuild's inference (mend/header_rebuild.h):
//   InferLayout    the layout of a database of 65533 records of 300 bytes (20 MB) found in
//                  memory, from the index and from the columns alone; target: with the index
//                  every offset right, in at most 1 s either way;
//   CorpusFigures  the generated corpora of the tests, scored (record length right, field
//                  count right, boundary F1 with and without the index, precision and
//                  recall without it), printed per kind of field; target: F1 without the
//                  index of 0.9 or more on the first corpus.
// A missed target ends the benchmark with an error.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "mend/header_rebuild.h"
#include "tests/mend/header_rebuild_corpus.h"
#include "tests/mend/header_rebuild_other_corpus.h"

namespace {

using corpus::Field;
using corpus::Kind;

constexpr int RECORDS = 65533;
constexpr double MAX_SECONDS = 1.0;
constexpr double MIN_F1_COLUMNS = 0.9;

// 15 fields of every kind, 299 characters and the carriage return.
const corpus::Database& large_database() {
    static const corpus::Database db = corpus::make({{Kind::Name, 26},
                                                     {Kind::Street, 30},
                                                     {Kind::Town, 20},
                                                     {Kind::PostCode, 5},
                                                     {Kind::Date, 8},
                                                     {Kind::Amount, 10},
                                                     {Kind::Count, 5},
                                                     {Kind::Flag, 1},
                                                     {Kind::Code, 6},
                                                     {Kind::Notes, 60},
                                                     {Kind::Name, 24},
                                                     {Kind::Date, 8},
                                                     {Kind::Flag, 1},
                                                     {Kind::Town, 20},
                                                     {Kind::Notes, 75}},
                                                    RECORDS, 11);
    return db;
}

void InferLayout(benchmark::State& state) {
    const corpus::Database& db = large_database();
    bool with_index = state.range(0) != 0;
    std::string_view index = db.index;
    InferredLayout layout;
    double slowest = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        infer_layout(db.data, with_index ? &index : nullptr, layout);
        slowest = std::max(
            slowest,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(layout);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(db.data.size()));
    double f1 = corpus::boundary_f1(db.offsets, corpus::offsets_of(layout));
    state.counters["records"] = static_cast<double>(layout.records);
    state.counters["fields"] = layout.field_count;
    state.counters["f1"] = f1;
    if (layout.record_length != db.record_length || (with_index && f1 < 1.0) ||
        slowest > MAX_SECONDS) {
        state.SkipWithError("wrong record length or offsets, or slower than 1 s");
    }
}
BENCHMARK(InferLayout)->ArgName("index")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void CorpusFigures(benchmark::State& state) {
    corpus::Scores first;
    corpus::Scores other;
    for (auto _ : state) {
        first = corpus::score(200, corpus::random_database);
        other = corpus::score(200, other_corpus::random_database);
    }
    std::printf("%s%s", corpus::describe("first corpus", first).c_str(),
                corpus::describe("other corpus", other).c_str());
    state.counters["f1_index"] = first.f1_index;
    state.counters["f1_columns"] = first.f1_columns;
    state.counters["other_f1_index"] = other.f1_index;
    state.counters["other_f1_columns"] = other.f1_columns;
    if (first.length_right != first.databases || other.length_right != other.databases ||
        first.count_right != first.databases || other.count_right != other.databases ||
        first.f1_columns < MIN_F1_COLUMNS) {
        state.SkipWithError(
            "a record length or field count wrong, or F1 without the index "
            "under 0.9");
    }
}
BENCHMARK(CorpusFigures)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
