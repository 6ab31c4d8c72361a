// Speed of `tbxmend -y` on a large database against copying its data file in the same run, the
// read/write/seek calls a repair makes per record, and its peak memory.
//
// From the build directory:
//   bench/repair_bench                      65533 records of 4000 bytes (262 MB), 5 rounds
//   bench/repair_bench --records 4000       a quick run on a smaller database
//   bench/repair_bench --baseline OLD/tbxmend   also times another build of tbxmend, in the
//                                           same rounds, beside this one
//   options: --records N (1 .. 65533), --rounds N (odd), --in-place (only the cases that move
//   records inside the data file), [scratch directory] (default: a new directory under /tmp,
//   removed at the end)
//
// Every case is a database made once; before every timed run its files are copied afresh to a
// work directory and synced there, outside the timing, so each run starts from the same damaged
// files, all in the page cache and none dirty. A round times, in an order that turns from round
// to round, the repair (and the baseline's), `cp` of the data file, and a durable copy (`cp`,
// then `sync` of the copy); a figure is the median of the rounds' ratios. Targets, and status 1
// when one is missed:
//   no deleted record (answer Y and answer N):   repair <= 0.5 x cp
//   1 %, 10 %, 50 % deleted records (answer Y):  repair <= 1.6 x durable copy (the goal: 1.0)
//   10 %, 50 % deleted, moved in place (a second link to the data file, so it is compacted
//   inside itself through its journal):         repair <= 1.3 x durable copy
//   10 % and 50 % damaged records spread out:   <= 0.01 read/write/seek calls per record
//                                                (counted with strace; skipped without it)
//   peak memory of tbxmend:                      <= 32 MB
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
constexpr int SMALL_RECORD_LENGTH = 20;  // for counting calls: many records per block
constexpr int MAX_FIELD_LENGTH = 250;
constexpr double MAX_PEAK_MB = 32;
constexpr const char* TBXMEND = TBX_BINARY_DIR "/tbxmend";

struct Options {
    long records = MAX_RECORDS;
    int rounds = 5;
    bool in_place_only = false;  // only the cases that move records in place
    std::string baseline;        // another tbxmend to time beside this one, or ""
    fs::path root;
};

// What a database of the bench holds: the share of deleted records (first byte "/") and of
// damaged ones (a control character inside), each spread evenly over the file.
struct Damage {
    int deleted_percent;
    int damaged_percent;
};

// True for `percent` of every hundred records, spread out.
bool chosen(long n, int percent) {
    return n * percent / 100 != (n + 1) * percent / 100;
}

// Writes dir/BENCH.HDR and dir/BENCH.DTA: records of length bytes in fields of at most
// MAX_FIELD_LENGTH, with no end marker. Returns false when a file cannot be written.
bool make_database(const fs::path& dir, long records, int length, Damage damage) {
    fs::create_directories(dir);
    std::string header = "TBX;1,Bench\n";
    for (int i = 0, left = length - 1; left > 0; ++i, left -= MAX_FIELD_LENGTH) {
        header += "F" + std::to_string(i) + "\n" +
                  std::to_string(std::min(left, MAX_FIELD_LENGTH)) + "\n";
    }
    std::ofstream header_file(dir / "BENCH.HDR");
    header_file << header;
    header_file.close();
    std::ofstream data(dir / "BENCH.DTA", std::ios::binary);
    std::string record(static_cast<size_t>(length), 'x');
    record.back() = '\r';
    for (long n = 0; n < records; ++n) {
        record[0] = chosen(n, damage.deleted_percent) ? '/' : static_cast<char>('A' + n % 26);
        record[static_cast<size_t>(length) / 2] = chosen(n, damage.damaged_percent) ? '\x01' : 'x';
        data.write(record.data(), length);
    }
    data.close();
    return header_file.good() && data.good();
}

// Both runs in turn; false when either fails.
bool run_both(const std::vector<std::string>& a, const std::vector<std::string>& b, Run& r) {
    Run first = run(a);
    Run second = run(b);
    r = {first.seconds + second.seconds, std::max(first.peak_kb, second.peak_kb),
         first.status != 0 ? first.status : second.status};
    return r.status == 0;
}

// The work directory made anew from the case's files, synced so that no run pays for
// writing them back. linked: the data file gets a second link, so the repair must move the
// records inside it (with its journal) instead of writing a new file.
bool fresh_copy(const fs::path& master, const fs::path& work, bool linked) {
    fs::remove_all(work);
    fs::create_directories(work);
    for (const char* name : {"BENCH.HDR", "BENCH.DTA"}) {
        fs::copy_file(master / name, work / name);
    }
    if (linked) {
        fs::create_hard_link(work / "BENCH.DTA", work / "BENCH.LNK");
    }
    return run({"sync", (work / "BENCH.HDR").string(), (work / "BENCH.DTA").string()}).status == 0;
}

// tbxmend exits 0 (nothing to repair) or 1 (repaired) when all went well.
bool repaired(const Run& r) {
    return r.status == 0 || r.status == 1;
}

struct Case {
    const char* name;
    int deleted_percent;
    bool remove_deleted;    // the answer Y
    bool in_place = false;  // the records move inside the data file: no target, a comparison
};

// A repair that was to remove deleted records made the data file shorter.
bool removed_deleted(const fs::path& master, const fs::path& work, const Case& c) {
    return !c.remove_deleted || c.deleted_percent == 0 ||
           fs::file_size(work / "BENCH.DTA") < fs::file_size(master / "BENCH.DTA");
}

struct CaseResult {
    double per_cp;       // repair / cp
    double per_durable;  // repair / durable copy
    double repair_seconds;
    long peak_kb;
    bool ok;                      // every run succeeded
    double baseline_per_durable;  // the baseline's repair / durable copy, when timed
    double baseline_seconds;
};

// The runs a round times.
enum RunKind { REPAIR, BASELINE, COPY, DURABLE_COPY, RUN_KINDS };

// The scratch files of a case.
struct CaseFiles {
    fs::path master;  // the database as made
    fs::path work;    // the copy a run works on
    fs::path copy;    // the copy of the data file that cp makes
};

// One run of kind on fresh work files; false when a step fails.
bool timed_run(RunKind kind, const Options& o, const CaseFiles& f, const Case& c, Run& r) {
    fs::remove(f.copy);
    bool repair = kind == REPAIR || kind == BASELINE;
    if (!fresh_copy(f.master, f.work, c.in_place && repair)) {
        return false;
    }
    std::string data = (f.work / "BENCH.DTA").string();
    switch (kind) {
        case REPAIR:
        case BASELINE:
            r = run({kind == REPAIR ? std::string(TBXMEND) : o.baseline, "-y",
                     c.remove_deleted ? "--remove-deleted" : "--keep-deleted", "-q",
                     (f.work / "BENCH").string()});
            return repaired(r) && removed_deleted(f.master, f.work, c);
        case COPY:
            r = run({"cp", data, f.copy.string()});
            return r.status == 0;
        case DURABLE_COPY:
        case RUN_KINDS:
            break;
    }
    return run_both({"cp", data, f.copy.string()}, {"sync", f.copy.string()}, r);
}

// Times the rounds of one case, each round's runs in an order turned by one from the last.
CaseResult time_case(const Options& o, const Case& c) {
    CaseFiles f{o.root / "master", o.root / "work", o.root / "copy.dta"};
    fs::remove_all(f.master);
    CaseResult result{
        0, 0, 0, 0, make_database(f.master, o.records, RECORD_LENGTH, {c.deleted_percent, 0}),
        0, 0};
    std::vector<double> per_cp;
    std::vector<double> per_durable;
    std::vector<double> repairs;
    std::vector<double> baseline_per_durable;
    std::vector<double> baselines;
    for (int round = 0; round < o.rounds && result.ok; ++round) {
        double seconds[RUN_KINDS] = {};
        for (int i = 0; i < RUN_KINDS && result.ok; ++i) {
            auto kind = static_cast<RunKind>((round + i) % RUN_KINDS);
            if (kind == BASELINE && o.baseline.empty()) {
                continue;
            }
            Run r{};
            result.ok = timed_run(kind, o, f, c, r);
            seconds[kind] = r.seconds;
            if (kind == REPAIR) {
                result.peak_kb = std::max(result.peak_kb, r.peak_kb);
            }
        }
        per_cp.push_back(seconds[REPAIR] / seconds[COPY]);
        per_durable.push_back(seconds[REPAIR] / seconds[DURABLE_COPY]);
        repairs.push_back(seconds[REPAIR]);
        baseline_per_durable.push_back(seconds[BASELINE] / seconds[DURABLE_COPY]);
        baselines.push_back(seconds[BASELINE]);
    }
    fs::remove_all(f.master);
    fs::remove_all(f.work);
    fs::remove(f.copy);
    if (result.ok) {
        result.per_cp = median(per_cp);
        result.per_durable = median(per_durable);
        result.repair_seconds = median(repairs);
        result.baseline_per_durable = median(baseline_per_durable);
        result.baseline_seconds = median(baselines);
    }
    return result;
}

bool report(const char* what, double value, double limit) {
    bool ok = value <= limit;
    std::printf("  %-58s %8.4f  (target <= %.2f) %s\n", what, value, limit, ok ? "ok" : "MISSED");
    return ok;
}

// The read/write/seek calls of one repair of damaged records of SMALL_RECORD_LENGTH bytes,
// or -1 when strace fails.
long count_calls(const Options& o, int damaged_percent) {
    fs::path dir = o.root / "calls";
    fs::remove_all(dir);
    if (!make_database(dir, o.records, SMALL_RECORD_LENGTH, {0, damaged_percent})) {
        return -1;
    }
    std::string counts = (o.root / "strace.txt").string();
    Run r = run({"strace", "-f", "-c", "-o", counts, "-e",
                 "trace=read,write,lseek,pread64,pwrite64,readv,writev,preadv,pwritev", TBXMEND,
                 "-y", "--remove-deleted", "-q", (dir / "BENCH").string()});
    fs::remove_all(dir);
    long calls = -1;
    std::ifstream in(counts);
    std::string line;
    while (r.status == 1 && std::getline(in, line)) {  // 1: the damage was repaired
        double percent = 0;
        double seconds = 0;
        long usecs = 0;
        long count = 0;
        if (line.find("total") != std::string::npos &&
            std::sscanf(line.c_str(), "%lf %lf %ld %ld", &percent, &seconds, &usecs, &count) == 4) {
            calls = count;
        }
    }
    fs::remove(counts);
    return calls;
}

bool parse_options(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--in-place") {
            o.in_place_only = true;
        } else if (a == "--baseline" && i + 1 < argc) {
            o.baseline = argv[++i];
        } else if ((a == "--records" || a == "--rounds") && i + 1 < argc) {
            long n = std::atol(argv[++i]);
            if (a == "--records") {
                o.records = n;
            } else {
                o.rounds = static_cast<int>(n);
            }
        } else if (a[0] != '-' && o.root.empty()) {
            o.root = a;
        } else {
            return false;
        }
    }
    if (o.root.empty()) {
        char pattern[] = "/tmp/tbx-repair-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return false;
        }
        o.root = pattern;
    }
    return o.records >= 1 && o.records <= MAX_RECORDS && o.rounds >= 1 && o.rounds % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse_options(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: repair_bench [--records 1..65533] [--rounds ODD] [--in-place] "
                     "[--baseline TBXMEND] [DIR]\n");
        return 2;
    }
    fs::create_directories(o.root);
    const Case cases[] = {{"0 % deleted, Y", 0, true},         {"0 % deleted, N", 0, false},
                          {"1 % deleted, Y", 1, true},         {"10 % deleted, Y", 10, true},
                          {"50 % deleted, Y", 50, true},       {"10 % in place, Y", 10, true, true},
                          {"50 % in place, Y", 50, true, true}};
    std::printf("%ld records of %d bytes, median of %d rounds\n\n", o.records, RECORD_LENGTH,
                o.rounds);
    std::printf("%-16s | %-12s | %-21s | %-10s", "case", "repair / cp", "repair / durable copy",
                "repair (s)");
    if (!o.baseline.empty()) {
        std::printf(" | %-23s | %-12s | %s", "baseline / durable copy", "baseline (s)",
                    "repair / baseline");
    }
    std::printf("\n");
    bool ok = true;
    std::vector<CaseResult> results;
    long peak_kb = 0;
    for (const Case& c : cases) {
        if (o.in_place_only && !c.in_place) {
            results.push_back({0, 0, 0, 0, false, 0, 0});
            continue;
        }
        CaseResult r = time_case(o, c);
        results.push_back(r);
        ok = ok && r.ok;
        peak_kb = std::max(peak_kb, r.peak_kb);
        if (!r.ok) {
            std::printf("%-16s | a run failed\n", c.name);
            continue;
        }
        std::printf("%-16s | %12.3f | %21.3f | %10.3f", c.name, r.per_cp, r.per_durable,
                    r.repair_seconds);
        if (!o.baseline.empty()) {
            std::printf(" | %23.3f | %12.3f | %.3f", r.baseline_per_durable, r.baseline_seconds,
                        r.repair_seconds / r.baseline_seconds);
        }
        std::printf("\n");
    }

    std::printf("\ntargets:\n");
    for (size_t i = 0; i < results.size(); ++i) {
        if (!results[i].ok) {
            continue;
        }
        std::string what = std::string(cases[i].name) + ": repair / ";
        if (cases[i].in_place) {
            ok &= report((what + "durable copy").c_str(), results[i].per_durable, 1.3);
        } else {
            ok &= cases[i].deleted_percent == 0
                      ? report((what + "cp").c_str(), results[i].per_cp, 0.5)
                      : report((what + "durable copy (goal 1.0)").c_str(), results[i].per_durable,
                               1.6);
        }
    }
    ok &= report("peak memory of tbxmend (MB)", peak_kb / 1024.0, MAX_PEAK_MB);

    if (run({"strace", "-V"}).status != 0) {
        std::printf("  strace not found: calls per record not counted\n");
    } else {
        for (int damaged : {10, 50}) {
            long calls = count_calls(o, damaged);
            std::string what = std::to_string(damaged) + " % damaged records of " +
                               std::to_string(SMALL_RECORD_LENGTH) + " bytes: calls per record";
            if (calls < 0) {
                std::printf("  %s: strace run failed\n", what.c_str());
                ok = false;
                continue;
            }
            ok &= report(what.c_str(), static_cast<double>(calls) / o.records, 0.01);
        }
    }
    fs::remove_all(o.root);
    return ok ? 0 : 1;
}
