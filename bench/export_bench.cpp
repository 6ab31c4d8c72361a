// Speed and peak memory of tbxexport on a large database: the CSV export against `cp` of the
// data file, and the SQLite export against the sqlite3 program's own `.import` of that CSV.
//
// From the build directory:
//   bench/export_bench                      65533 records of 4000 bytes (262 MB), 5 rounds
//   bench/export_bench --records 4000       a quick run on a smaller database
//   options: --records N (1 .. 65533), --rounds N (odd), [scratch directory] (default: a new
//   directory under /tmp, removed at the end)
//
// The database is made once: 16 fields of at most 250 characters, each holding a text of its
// own length with trailing blanks, a CP437 letter in one record of 16 and a comma in one of
// 32, and the end marker. Every run finds it in the page cache. A round times, in an order
// that turns from round to round, each program with its output on the same file system; a
// figure is the median of the rounds' ratios. Targets, and status 1 when one is missed:
//   CSV export                <= 2 x cp of the data file
//   SQLite export             <= sqlite3 .import of the CSV (the SQLite file made anew each time)
//   peak memory of tbxexport  <= 16 MB
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/program_run.h"

namespace {

namespace fs = std::filesystem;

constexpr long MAX_RECORDS = 65533;
constexpr int RECORD_LENGTH = 4000;
constexpr int MAX_FIELD_LENGTH = 250;
constexpr double MAX_CSV_RATIO = 2.0;
constexpr double MAX_SQLITE_RATIO = 1.0;
constexpr double MAX_PEAK_MB = 16;
constexpr const char* TBXEXPORT = TBX_BINARY_DIR "/tbxexport";

struct Options {
    long records = MAX_RECORDS;
    int rounds = 5;
    fs::path root;
};

// Writes dir/BENCH.HDR and dir/BENCH.DTA. Returns false when a file cannot be written.
bool make_database(const fs::path& dir, long records) {
    fs::create_directories(dir);
    std::string header = "TBX;1,Bench\r\n";
    std::vector<int> lengths;
    for (int i = 0, left = RECORD_LENGTH - 1; left > 0; ++i, left -= MAX_FIELD_LENGTH) {
        lengths.push_back(std::min(left, MAX_FIELD_LENGTH));
        header += "F" + std::to_string(i) + "\r\n" + std::to_string(lengths.back()) + "\r\n";
    }
    std::ofstream header_file(dir / "BENCH.HDR", std::ios::binary);
    header_file << header;
    header_file.close();
    std::ofstream data(dir / "BENCH.DTA", std::ios::binary);
    std::string record;
    for (long n = 0; n < records; ++n) {
        record.clear();
        for (size_t f = 0; f < lengths.size(); ++f) {
            int used = static_cast<int>((n * 7 + static_cast<long>(f) * 13) % lengths[f]);
            std::string value(static_cast<size_t>(used), ' ');
            for (int i = 0; i < used; ++i) {
                value[static_cast<size_t>(i)] = static_cast<char>('a' + (n + i) % 26);
            }
            if (used > 2 && n % 16 == 0) {
                value[1] = '\x82';  // e with an acute accent
            }
            if (used > 3 && n % 32 == 0) {
                value[2] = ',';
            }
            value.resize(static_cast<size_t>(lengths[f]), ' ');
            record += value;
        }
        record += '\r';
        data.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
    std::string end(RECORD_LENGTH - 1, ' ');
    end[0] = '\\';
    data << end << '\r';
    data.close();
    return header_file.good() && data.good();
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--records" && i + 1 < argc) {
            o.records = std::atol(argv[++i]);
        } else if (a == "--rounds" && i + 1 < argc) {
            o.rounds = std::atoi(argv[++i]);
        } else if (!a.empty() && a[0] != '-' && o.root.empty()) {
            o.root = a;
        } else {
            return false;
        }
    }
    return o.records >= 1 && o.records <= MAX_RECORDS && o.rounds >= 1 && o.rounds % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: export_bench [--records N] [--rounds N] [DIR]\n");
        return 2;
    }
    bool own_root = o.root.empty();
    if (own_root) {
        char pattern[] = "/tmp/tbx-export-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            return 2;
        }
        o.root = pattern;
    }
    const fs::path db = o.root / "db";
    if (!make_database(db, o.records)) {
        std::fprintf(stderr, "export_bench: cannot write the database\n");
        return 2;
    }
    const std::string data = (db / "BENCH.DTA").string();
    const std::string base = (db / "BENCH").string();
    const std::string csv = (o.root / "out.csv").string();
    const std::string copy = (o.root / "copy.dta").string();
    const std::string sqlite_out = (o.root / "out.db").string();
    const std::string imported = (o.root / "import.db").string();
    const std::string import_sql = (o.root / "import.sql").string();
    std::ofstream(import_sql) << ".mode csv\n.import " << csv << " BENCH\n";
    run({"cat", data});  // into the page cache
    std::printf("database: %ld records of %d bytes, %.0f MB\n", o.records, RECORD_LENGTH,
                static_cast<double>(fs::file_size(data)) / 1e6);

    std::vector<double> csv_ratios;
    std::vector<double> sqlite_ratios;
    long peak_kb = 0;
    bool failed = false;
    for (int round = 0; round < o.rounds && !failed; ++round) {
        bool export_first = round % 2 == 0;
        Run exported{};
        Run copied{};
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == export_first) {
                exported = run({TBXEXPORT, "-q", "--force", "-o", csv, base});
            } else {
                copied = run({"cp", data, copy});
            }
        }
        Run to_sqlite{};
        Run import{};
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == export_first) {
                fs::remove(sqlite_out);
                to_sqlite = run({TBXEXPORT, "-q", "-f", "sqlite", "-o", sqlite_out, base});
            } else {
                fs::remove(imported);
                import = run({"sh", "-c", "sqlite3 '" + imported + "' < '" + import_sql + "'"});
            }
        }
        if (exported.status != 0 || copied.status != 0 || to_sqlite.status != 0 ||
            import.status != 0) {
            std::fprintf(stderr, "export_bench: a run failed (%d %d %d %d)\n", exported.status,
                         copied.status, to_sqlite.status, import.status);
            failed = true;
            break;
        }
        peak_kb = std::max({peak_kb, exported.peak_kb, to_sqlite.peak_kb});
        csv_ratios.push_back(exported.seconds / copied.seconds);
        sqlite_ratios.push_back(to_sqlite.seconds / import.seconds);
        std::printf("round %d: csv %.3f s, cp %.3f s; sqlite %.3f s, .import %.3f s\n", round + 1,
                    exported.seconds, copied.seconds, to_sqlite.seconds, import.seconds);
    }
    int status = failed ? 1 : 0;
    if (!failed) {
        double csv_ratio = median(csv_ratios);
        double sqlite_ratio = median(sqlite_ratios);
        double peak_mb = static_cast<double>(peak_kb) / 1024;
        std::printf("csv export / cp:          %.2f (target <= %.1f)\n", csv_ratio, MAX_CSV_RATIO);
        std::printf("sqlite export / .import:  %.2f (target <= %.1f)\n", sqlite_ratio,
                    MAX_SQLITE_RATIO);
        std::printf("peak memory of tbxexport: %.1f MB (target <= %.0f)\n", peak_mb, MAX_PEAK_MB);
        if (csv_ratio > MAX_CSV_RATIO || sqlite_ratio > MAX_SQLITE_RATIO || peak_mb > MAX_PEAK_MB) {
            std::printf("a target is missed\n");
            status = 1;
        }
    }
    if (own_root) {
        fs::remove_all(o.root);
    }
    return status;
}
