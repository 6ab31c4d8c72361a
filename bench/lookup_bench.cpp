// Cost of a lookup in a database of 65533 records, in file calls (reads and seeks of the index
// and data files) and time:
//   LookupScan     a key that is not there, on an index in physical order: the index is read
//                  from the start; target at most 0.05 file calls per entry, for small
//                  (6-byte) and for the widest (142-byte) entries;
//   LookupHalving  keys that are there, on an index sorted by the key: target at most 17
//                  entries read by the halving search;
//   LookupVsPread    the same lookups against a plain open, pread and close of the very entries
//                  and records they read, timed side by side in alternating batches; target
//                  at most 1.5 times as long (the median over the batches) for the halving
//                  search. For the search from the start the ratio is shown only: there the
//                  lookup's own work on each of the 65533 entries outweighs the file calls.
// A missed target ends the benchmark with an error.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calc/lookup.h"
#include "dbfiles/database.h"

#include "bench/program_run.h"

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
    return lookup_stats.index_reads + lookup_stats.data_reads;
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

// What a lookup of key in SMALL reads, done with plain Unix calls: open both files by their
// paths, the halving search's preads of index entries and record keys, the answer, close. A
// key beyond every record reads the index from the start in blocks instead, and looks at
// each entry's key characters. Returns the
// answer's first byte, so that nothing is optimised away. (The lookup of that key, ZZZZZ,
// also makes a halving search of some 17 entries first.)
char plain_lookup(unsigned key) {
    const std::string& dir = databases().dir;
    int index = open((dir + "/SMALL.inx").c_str(), O_RDONLY | O_CLOEXEC);
    int data = open((dir + "/SMALL.dta").c_str(), O_RDONLY | O_CLOEXEC);
    constexpr int ENTRY = 6;
    constexpr int RECORD = 12;
    char key_text[8];
    std::snprintf(key_text, sizeof key_text, "%05u", key);
    char buffer[16384];
    char answer = 0;
    if (key >= RECORDS) {
        long got = 0;
        for (long at = 0; (got = pread(index, buffer, sizeof buffer, at)) > 0; at += got) {
            for (long e = 0; e + ENTRY <= got; e += ENTRY) {
                answer = static_cast<char>(answer | (buffer[e] == 'Z' && buffer[e + 1] == 'Z'));
            }
        }
    } else {
        unsigned lo = 0;
        unsigned hi = RECORDS - 1;
        while (lo <= hi) {
            unsigned m = lo + (hi - lo) / 2;
            if (pread(index, buffer, ENTRY, static_cast<long>(m) * ENTRY) != ENTRY) {
                break;
            }
            int order = std::strncmp(buffer, key_text, 2);
            unsigned record = (static_cast<unsigned char>(buffer[4]) |
                               static_cast<unsigned char>(buffer[5]) << 8) -
                              1;
            if (order == 0) {
                if (pread(data, buffer, 5, static_cast<long>(record) * RECORD) != 5) {
                    break;
                }
                order = std::strncmp(buffer, key_text, 5);
            }
            if (order == 0) {
                if (pread(data, buffer, 6, static_cast<long>(record) * RECORD + 5) == 6) {
                    answer = buffer[0];
                }
                break;
            }
            if (order < 0) {
                lo = m + 1;
            } else if (m == 0) {
                break;
            } else {
                hi = m - 1;
            }
        }
    }
    close(data);
    close(index);
    return answer;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// scan: a missing key (the search from the start) instead of keys that are there. Each
// iteration times a batch of lookups and a batch of plain reads of the same keys, the two in
// turn first.
void LookupVsPread(benchmark::State& state, bool scan) {
    databases();
    constexpr int BATCH = 16;
    std::vector<double> ratios;
    std::vector<double> lookup_times;
    bool found = true;
    unsigned first = 0;
    auto lookups = [&] {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < BATCH; ++i) {
            char argument[64];
            std::snprintf(argument, sizeof argument, "@%05u,SMALL,KEY,VALUE",
                          (first + 97 * i) % RECORDS);
            char result[LOOKUP_RESULT_SIZE];
            lookup_value(scan ? "@ZZZZZ,SMALL,KEY,VALUE" : argument, result);
            found = found && result[0] == (scan ? '?' : 'V');
        }
        return seconds_since(start);
    };
    auto plain = [&] {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < BATCH; ++i) {
            char answer = plain_lookup(scan ? RECORDS : (first + 97 * i) % RECORDS);
            found = found && (scan || answer == 'V');
        }
        return seconds_since(start);
    };
    lookups();  // reads the header and maps the names
    bool lookups_first = true;
    for (auto _ : state) {
        double lookup_time = lookups_first ? lookups() : 0;
        double plain_time = plain();
        if (!lookups_first) {
            lookup_time = lookups();
        }
        lookups_first = !lookups_first;
        ratios.push_back(lookup_time / plain_time);
        lookup_times.push_back(lookup_time / BATCH);
        first = (first + 97 * BATCH) % RECORDS;
    }
    double ratio = median(ratios);
    state.counters["lookup_us"] = median(lookup_times) * 1e6;
    state.counters["lookup_per_pread"] = ratio;
    if (!found || (!scan && ratio > 1.5)) {
        static std::string message;
        message = "a lookup took " + std::to_string(ratio) + " times a plain open and pread";
        state.SkipWithError(message.c_str());
    }
}
BENCHMARK_CAPTURE(LookupVsPread, halving, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookupVsPread, from_start, true)->Unit(benchmark::kMillisecond)->Iterations(25);

}  // namespace

BENCHMARK_MAIN();
