// Speed of tbxmend on large databases, against copying the data file with cp in the same run,
// and the read/write/seek calls it makes per record (counted with strace when available).
//
//   repair_bench [scratch directory]     (default: a new directory under /tmp)
//
// Prints one line per figure and ends with status 1 when a target is missed:
//   65533 records of 4000 bytes, no deleted record: repair time <= cp time
//   the same with 10% deleted records:              repair time <= 2 x cp time
//   65533 records of 20 bytes:                      <= 0.05 calls per record
//   peak memory of tbxmend:                         < 32 MB
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr long RECORDS = 65533;
constexpr char KEYS_YES[] = "[13][13]1[324][13][13]";
constexpr char KEYS_NO[] = "[13][13]1[324]N[13][13]";

// A database of RECORDS records of `length` bytes (fields of at most 250), every `deleted`-th
// record deleted (0: none), written and flushed to disk.
void make_database(const fs::path& dir, int length, int deleted) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string header = "TBX;1,Bench\n";
    int left = length - 1;
    for (int i = 0; left > 0; ++i) {
        int field = left > 250 ? 250 : left;
        header += "F" + std::to_string(i) + "\n" + std::to_string(field) + "\n";
        left -= field;
    }
    std::ofstream(dir / "BENCH.HDR") << header;
    std::ofstream data(dir / "BENCH.DTA", std::ios::binary);
    std::string record(static_cast<size_t>(length), 'x');
    record.back() = '\r';
    for (long n = 0; n < RECORDS; ++n) {
        record[0] = deleted > 0 && n % deleted == 3 ? '/' : static_cast<char>('A' + n % 26);
        data.write(record.data(), length);
    }
    data.close();
    std::system(("sync " + (dir / "BENCH.DTA").string()).c_str());
}

double seconds_of(const std::string& command) {
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    auto end = std::chrono::steady_clock::now();
    if (status != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    }
    return std::chrono::duration<double>(end - start).count();
}

struct Repair {
    double seconds;
    long peak_kb;  // largest resident set of the program
    int status;
};

Repair run_tbxmend(const fs::path& dir, const char* keys, const std::string& wrapper = "") {
    std::string command = "cd '" + dir.string() + "' && printf '%s' '" + keys + "' | " + wrapper +
                          " '" TBX_BINARY_DIR "/tbxmend' > out.txt";
    struct rusage before;
    getrusage(RUSAGE_CHILDREN, &before);
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    auto end = std::chrono::steady_clock::now();
    struct rusage after;
    getrusage(RUSAGE_CHILDREN, &after);
    return {std::chrono::duration<double>(end - start).count(), after.ru_maxrss, status};
}

bool report(const char* what, double value, double limit, const char* unit) {
    bool ok = value <= limit;
    std::printf("%-52s %10.4f %-8s (target <= %.4f) %s\n", what, value, unit, limit,
                ok ? "ok" : "MISSED");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tbx-bench";
    bool ok = true;

    for (int deleted : {0, 10}) {
        fs::path dir = root / ("big" + std::to_string(deleted));
        make_database(dir, 4000, deleted);
        double cp = seconds_of("cp '" + (dir / "BENCH.DTA").string() + "' '" +
                               (root / "copy.dta").string() + "'");
        double cp_sync = seconds_of("cp '" + (dir / "BENCH.DTA").string() + "' '" +
                                    (root / "copy.dta").string() + "' && sync '" +
                                    (root / "copy.dta").string() + "'");
        fs::remove(root / "copy.dta");
        Repair r = run_tbxmend(dir, deleted > 0 ? KEYS_YES : KEYS_NO);
        std::printf("cp of the %ld x 4000 data file%-20s %10.4f s\n", RECORDS, "", cp);
        std::printf("cp of it and sync of the copy%-23s %10.4f s\n", "", cp_sync);
        ok &= r.status == 0;
        ok &= report(deleted > 0 ? "repair, 10% deleted records (limit 2 x cp)"
                                 : "repair, no deleted record (limit cp)",
                     r.seconds, deleted > 0 ? 2 * cp : cp, "s");
        ok &= report("peak memory of tbxmend", r.peak_kb / 1024.0, 32, "MB");
        fs::remove_all(dir);
    }

    fs::path small = root / "small";
    make_database(small, 20, 10);
    if (std::system("command -v strace > /dev/null") == 0) {
        std::string counts = (root / "strace.txt").string();
        Repair r = run_tbxmend(
            small, KEYS_YES,
            "strace -f -c -e trace=read,write,lseek,pread64,pwrite64 -o '" + counts + "'");
        ok &= r.status == 0;
        long calls = 0;
        std::ifstream in(counts);
        std::string line;
        while (std::getline(in, line)) {
            if (line.find("total") != std::string::npos) {
                char name[64];
                double pct, secs;
                long usecs, count;
                if (std::sscanf(line.c_str(), "%lf %lf %ld %ld %63s", &pct, &secs, &usecs, &count,
                                name) >= 4) {
                    calls = count;
                }
            }
        }
        std::printf("read/write/seek calls for %ld records of 20 bytes%-4s %10ld\n", RECORDS, "",
                    calls);
        ok &= report("calls per record", static_cast<double>(calls) / RECORDS, 0.05, "");
    } else {
        std::printf("strace not found: calls per record not counted\n");
    }
    fs::remove_all(root);
    return ok ? 0 : 1;
}
