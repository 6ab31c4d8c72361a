// Cost of a lookup in a database of 65533 records, in file calls (reads and seeks of the index
// and data files) and time:
//   LookupScan     a key that is not there, on an index in physical order: the index is read
//                  from the start; target at most 0.05 file calls per entry, for small
//                  (6-byte) and for the widest (142-byte) entries;
//   LookupHalving  keys that are there, on an index sorted by the key: target at most 17
//                  entries read by the halving search.
// A missed target ends the benchmark with an error.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dbfiles/database.h"
#include "dbfiles/lookup.h"

namespace {

constexpr unsigned RECORDS = 65533;

// The scratch directory with the databases, made once and removed at exit.
struct Databases {
    std::string dir;
    Databases() {
        char pattern[] = "/tmp/tbx-lookup-bench-XXXXXX";
        dir = mkdtemp(pattern);
        std::string current = "C:" + dir + "/CURRENT";
        std::snprintf(base_name, sizeof base_name, "%s", current.c_str());
        write("SMALL", 2);
        write("WIDE", 70);
    }
    ~Databases() { std::filesystem::remove_all(dir); }

    // The key field KEY (5 digits, records in ascending order, so the physical index is also
    // sorted by it), VALUE, then one-character fields up to the number of fields.
    void write(const char* name, int fields) const {
        std::string header = "TBX,Bench\r\nKEY\r\n5\r\nVALUE\r\n6\r\n";
        for (int i = 2; i < fields; ++i) {
            header += "F" + std::to_string(i) + "\r\n1\r\n";
        }
        std::ofstream(dir + "/" + name + ".hdr", std::ios::binary) << header;
        std::ofstream data(dir + "/" + name + ".dta", std::ios::binary);
        std::ofstream index(dir + "/" + name + ".inx", std::ios::binary);
        for (unsigned r = 0; r < RECORDS; ++r) {
            char fixed[16];
            std::snprintf(fixed, sizeof fixed, "%05uV%05u", r, r);
            std::string rec =
                std::string(fixed) + std::string(static_cast<size_t>(fields - 2), '.') + "\r";
            data << rec;
            std::string entry = rec.substr(0, 2) + rec.substr(5, 2);
            for (int i = 2; i < fields; ++i) {
                entry += rec.substr(static_cast<size_t>(11 + i - 2), 2);
            }
            entry += static_cast<char>((r + 1) & 0xFF);
            entry += static_cast<char>((r + 1) >> 8);
            index << entry;
        }
        data << "\\" << std::string(static_cast<size_t>(11 + fields - 3), ' ') << '\r';
        std::string end_entry = "\\(\xff)";
        end_entry.resize(static_cast<size_t>(2 * fields + 2), ' ');
        index << end_entry;
    }
};

const Databases& databases() {
    static Databases d;
    return d;
}

long file_calls() {
    return lookup_stats.index_reads + lookup_stats.index_seeks + lookup_stats.data_reads +
           lookup_stats.data_seeks;
}

void LookupScan(benchmark::State& state, const char* name) {
    databases();
    // A key beyond every record: the halving search misses and the index is read to its end.
    std::string argument = std::string("@ZZZZZ,") + name + ",KEY,VALUE";
    char result[LOOKUP_RESULT_SIZE];
    lookup_value(argument.c_str(), result);  // fills the cache
    long calls = 0;
    long entries = 0;
    for (auto _ : state) {
        lookup_stats = LookupStats{};
        lookup_value(argument.c_str(), result);
        calls = file_calls();
        entries = lookup_stats.entries_read;
    }
    double per_entry = static_cast<double>(calls) / RECORDS;
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["file_calls"] = static_cast<double>(calls);
    state.counters["calls_per_entry"] = per_entry;
    if (std::string(result) != "?NOT FOUND" || entries < RECORDS || per_entry > 0.05) {
        state.SkipWithError("more than 0.05 file calls per entry");
    }
}
BENCHMARK_CAPTURE(LookupScan, small_entries, "SMALL")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookupScan, wide_entries, "WIDE")->Unit(benchmark::kMillisecond);

void LookupHalving(benchmark::State& state) {
    databases();
    char result[LOOKUP_RESULT_SIZE];
    long worst = 0;
    bool found = true;
    unsigned key = 0;
    for (auto _ : state) {
        char argument[64];
        std::snprintf(argument, sizeof argument, "@%05u,SMALL,KEY,VALUE", key);
        lookup_stats = LookupStats{};
        lookup_value(argument, result);
        char expected[16];
        std::snprintf(expected, sizeof expected, "V%05u", key);
        found = found && std::string(result) == expected;
        worst = lookup_stats.entries_read > worst ? lookup_stats.entries_read : worst;
        key = (key + 97) % RECORDS;
    }
    state.counters["worst_entries"] = static_cast<double>(worst);
    if (!found || worst > 17) {
        state.SkipWithError("halving search read more than 17 entries or missed a key");
    }
}
BENCHMARK(LookupHalving)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
