// Speed of `tbxmend -y --keep-deleted` on a large data file whose records were shifted, one
// kind of damage a line, against the repair of the same file undamaged and against a durable
// copy of its data file.
//
// From the build directory:
//   bench/realign_bench                     65533 records of 4000 bytes (262 MB), 3 rounds
//   bench/realign_bench --records 4000      a quick run on a smaller database
//   options: --records N (1000 .. 65533), --rounds N (odd), [scratch directory] (default: a
//   new directory under /tmp, removed at the end)
//
// Every database is made once; before every timed run its files are copied afresh to a work
// directory and synced there, outside the timing, so each run starts from the same files, all
// in the page cache and none dirty. A round times the repair of the undamaged file, `cp` of
// the data file followed by `sync` of the copy (a durable copy), and the repair of each kind
// of damage; a line gives the medians of the rounds' ratios. The repair of shifted records
// writes a new data file, so its goal is the durable copy's time (ratio 1.0). Status 1 when a
// run fails or a repair leaves fewer records than the file held.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/program_run.h"

namespace {

namespace fs = std::filesystem;

constexpr long MAX_RECORDS = 65533;
constexpr int RECORD_LENGTH = 4000;
constexpr int MAX_FIELD_LENGTH = 250;
constexpr long SECTOR = 512;
constexpr const char* TBXMEND = TBX_BINARY_DIR "/tbxmend";

struct Options {
    long records = MAX_RECORDS;
    int rounds = 3;
    fs::path root;
};

// The records in step: letters, a digit that changes from record to record, the carriage
// return last.
std::string undamaged_data(long records) {
    std::string data(static_cast<size_t>(records * RECORD_LENGTH), 'x');
    for (long n = 0; n < records; ++n) {
        char* r = data.data() + n * RECORD_LENGTH;
        r[0] = static_cast<char>('A' + n % 26);
        r[RECORD_LENGTH / 2] = static_cast<char>('0' + n % 10);
        r[RECORD_LENGTH - 1] = '\r';
    }
    return data;
}

// An offset at fraction of the data, inside a record.
size_t inside(const std::string& data, double fraction) {
    auto record = static_cast<size_t>(static_cast<double>(data.size() / RECORD_LENGTH) * fraction);
    return record * RECORD_LENGTH + 1234;
}

std::string replace_cr(const std::string& data, const std::string& with) {
    std::string out;
    out.reserve(data.size() + data.size() / RECORD_LENGTH * with.size());
    for (char c : data) {
        if (c == '\r') {
            out += with;
        } else {
            out += c;
        }
    }
    return out;
}

// Another file's bytes: lines of text ending in CR LF.
std::string foreign_block() {
    std::string block;
    while (static_cast<long>(block.size()) < SECTOR) {
        block += "another file's line of text\r\n";
    }
    block.resize(static_cast<size_t>(SECTOR));
    return block;
}

struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
};

const Damage DAMAGES[] = {
    {"one byte lost in the middle", [](std::string& d) { d.erase(inside(d, 0.5), 1); }},
    {"1-7 bytes lost at three places",
     [](std::string& d) {
         d.erase(inside(d, 0.8), 7);
         d.erase(inside(d, 0.5), 4);
         d.erase(inside(d, 0.2), 1);
     }},
    {"three bytes put in", [](std::string& d) { d.insert(inside(d, 0.5), "xyz"); }},
    {"a 512-byte sector lost",
     [](std::string& d) { d.erase(inside(d, 0.5) / SECTOR * SECTOR, SECTOR); }},
    {"512 bytes of another file inside",
     [](std::string& d) { d.insert(inside(d, 0.5) / SECTOR * SECTOR, foreign_block()); }},
    {"every CR turned into CR LF", [](std::string& d) { d = replace_cr(d, "\r\n"); }},
    {"every CR stripped", [](std::string& d) { d = replace_cr(d, ""); }},
    {"every CR turned into LF", [](std::string& d) { d = replace_cr(d, "\n"); }},
};

// Writes dir/BENCH.HDR and dir/BENCH.DTA. Returns false when a file cannot be written.
bool make_database(const fs::path& dir, const std::string& data) {
    fs::create_directories(dir);
    std::string header = "TBX;1,Bench\n";
    for (int i = 0, left = RECORD_LENGTH - 1; left > 0; ++i, left -= MAX_FIELD_LENGTH) {
        header += "F" + std::to_string(i) + "\n" +
                  std::to_string(std::min(left, MAX_FIELD_LENGTH)) + "\n";
    }
    std::ofstream header_file(dir / "BENCH.HDR");
    header_file << header;
    header_file.close();
    std::ofstream data_file(dir / "BENCH.DTA", std::ios::binary);
    data_file.write(data.data(), static_cast<std::streamsize>(data.size()));
    data_file.close();
    return header_file.good() && data_file.good();
}

// The work directory made anew from master's files, synced so that no run pays for writing
// them back.
bool fresh_copy(const fs::path& master, const fs::path& work) {
    fs::remove_all(work);
    fs::create_directories(work);
    for (const char* name : {"BENCH.HDR", "BENCH.DTA"}) {
        fs::copy_file(master / name, work / name);
    }
    return run({"sync", (work / "BENCH.HDR").string(), (work / "BENCH.DTA").string()}).status == 0;
}

// The repair of master's database, timed; false when it fails (tbxmend exits 0 when nothing
// needed a repair, 1 when it repaired) or leaves fewer than records records.
bool timed_repair(const fs::path& master, const fs::path& work, long records, double& seconds) {
    if (!fresh_copy(master, work)) {
        return false;
    }
    Run repair = run({TBXMEND, "-y", "--keep-deleted", "-q", (work / "BENCH").string()});
    seconds = repair.seconds;
    int status = repair.status;
    std::error_code error;
    auto size = static_cast<long>(fs::file_size(work / "BENCH.DTA", error));
    return (status == 0 || status == 1) && !error && size / RECORD_LENGTH >= records;
}

// cp of master's data file, then sync of the copy, timed.
bool timed_durable_copy(const fs::path& master, const fs::path& work, double& seconds) {
    if (!fresh_copy(master, work)) {
        return false;
    }
    std::string copy = (work / "COPY.DTA").string();
    Run cp = run({"cp", (work / "BENCH.DTA").string(), copy});
    Run sync = cp.status == 0 ? run({"sync", copy}) : cp;
    seconds = cp.seconds + sync.seconds;
    return cp.status == 0 && sync.status == 0;
}

bool parse_options(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--records" || a == "--rounds") && i + 1 < argc) {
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
        char pattern[] = "/tmp/tbx-realign-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return false;
        }
        o.root = pattern;
    }
    return o.records >= 1000 && o.records <= MAX_RECORDS && o.rounds >= 1 && o.rounds % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse_options(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: realign_bench [--records N] [--rounds N (odd)] [scratch dir]\n");
        return 2;
    }
    const std::string data = undamaged_data(o.records);
    const fs::path work = o.root / "work";
    std::vector<fs::path> masters;
    bool ok = make_database(o.root / "undamaged", data);
    masters.push_back(o.root / "undamaged");
    for (size_t k = 0; k < std::size(DAMAGES) && ok; ++k) {
        std::string damaged = data;
        DAMAGES[k].apply(damaged);
        masters.push_back(o.root / ("damage" + std::to_string(k)));
        ok = make_database(masters.back(), damaged);
    }
    std::vector<std::vector<double>> per_undamaged(std::size(DAMAGES));
    std::vector<std::vector<double>> per_durable(std::size(DAMAGES));
    std::vector<std::vector<double>> repairs(std::size(DAMAGES));
    std::vector<double> undamaged_seconds;
    std::vector<double> durable_seconds;
    for (int round = 0; round < o.rounds && ok; ++round) {
        double undamaged = 0;
        double durable = 0;
        ok = timed_repair(masters[0], work, o.records, undamaged) &&
             timed_durable_copy(masters[0], work, durable);
        undamaged_seconds.push_back(undamaged);
        durable_seconds.push_back(durable);
        for (size_t k = 0; k < std::size(DAMAGES) && ok; ++k) {
            double seconds = 0;
            ok = timed_repair(masters[k + 1], work, o.records, seconds);
            if (!ok) {
                std::fprintf(stderr, "realign_bench: the repair failed: %s\n", DAMAGES[k].name);
            }
            per_undamaged[k].push_back(seconds / undamaged);
            per_durable[k].push_back(seconds / durable);
            repairs[k].push_back(seconds);
        }
    }
    fs::remove_all(o.root);
    if (!ok) {
        std::fprintf(stderr, "realign_bench: a run failed\n");
        return 1;
    }
    std::printf(
        "%ld records of %d bytes, median of %d rounds: undamaged repair %.3f s, "
        "durable copy %.3f s\n\n",
        o.records, RECORD_LENGTH, o.rounds, median(undamaged_seconds), median(durable_seconds));
    std::printf("%-34s | %-10s | %-20s | %s\n", "damage", "repair (s)", "repair / undamaged",
                "repair / durable copy");
    for (size_t k = 0; k < std::size(DAMAGES); ++k) {
        std::printf("%-34s | %10.3f | %20.3f | %.3f\n", DAMAGES[k].name, median(repairs[k]),
                    median(per_undamaged[k]), median(per_durable[k]));
    }
    return 0;
}
