// Speed of `tbxmend -n -r` on a tree of many small databases, at -j 1 and at the default
// number of jobs, against what a user does without it: a shell loop of one tbxmend per
// database, `xargs -P4 -n 50`, and `cat` of the same files in a loop (the floor of any tool
// run once per file). Also the peak memory of a tbxmend -r process.
//
// From the build directory:
//   bench/tree_bench                   1,000 databases of 20 records, 5 rounds
//   options: --databases N, --rounds N (odd), [scratch directory] (default: a new directory
//   under /tmp, removed at the end)
//
// The tree is made once (10 directories of N/10 databases, their indexes built by one
// tbxmend -y -r, so every database is clean) and stays in the page cache. A round times each
// command once, in an order that turns from round to round; a figure is the median. Target,
// and status 1 when it is missed: tbxmend -n -r at the default jobs <= the cat loop / 10.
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

constexpr const char* TBXMEND = TBX_BINARY_DIR "/tbxmend";
constexpr int RECORDS = 20;
constexpr int LENGTH = 81;
constexpr double TARGET_RATIO = 10;

struct Case {
    const char* name;
    std::string command;  // run by /bin/sh -c in the tree's directory
    std::vector<double> seconds;
    long peak_kb = 0;  // the largest process of the command
};

bool make_tree(const fs::path& root, int databases) {
    std::string data;
    std::string last;
    for (int i = 0; i < RECORDS; ++i) {
        last = std::string(LENGTH - 1, static_cast<char>('a' + i % 26));
        data += last + '\r';
    }
    data += '\\' + last.substr(1) + '\r';
    for (int i = 0; i < databases; ++i) {
        fs::path dir =
            root / "tree" / ("office" + std::to_string(i % 10)) / ("client" + std::to_string(i));
        fs::create_directories(dir);
        std::ofstream(dir / "DB.HDR") << "TBX;1,Bench\nA\n40\nB\n40\n";
        std::ofstream out(dir / "DB.DTA", std::ios::binary);
        out << data;
        if (!out) {
            return false;
        }
    }
    return true;
}

// Runs the command; returns its seconds, its largest process's peak memory in peak_kb.
double timed(const fs::path& dir, const std::string& command, long* peak_kb) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    *peak_kb = std::max(*peak_kb, usage.ru_maxrss);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int databases = 1000;
    int rounds = 5;
    fs::path root;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--databases" && i + 1 < argc) {
            databases = std::max(10, std::atoi(argv[++i]));
        } else if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]) | 1);
        } else {
            root = a;
        }
    }
    bool own = root.empty();
    if (own) {
        char pattern[] = "/tmp/tbx-tree-bench-XXXXXX";
        root = mkdtemp(pattern);
    }
    if (!make_tree(root, databases)) {
        std::fprintf(stderr, "tree_bench: cannot write the tree under %s\n", root.c_str());
        return 2;
    }
    std::string tbx = TBXMEND;
    long ignored = 0;
    timed(root, tbx + " -y --keep-deleted -q -r tree >/dev/null", &ignored);
    std::string list = "find tree -name DB.HDR | sort";
    std::vector<Case> cases = {
        {"cat of the files in a loop",
         "for f in $(find tree -type f | sort); do cat \"$f\"; done >/dev/null",
         {}},
        {"shell loop of tbxmend -n",
         "for f in $(" + list + "); do " + tbx + " -n -q \"$f\"; done",
         {}},
        {"xargs -P4 -n 50 tbxmend -n", list + " | xargs -P4 -n 50 " + tbx + " -n -q", {}},
        {"tbxmend -n -r -j 1", tbx + " -n -q -j 1 -r tree", {}},
        {"tbxmend -n -r (default jobs)", tbx + " -n -q -r tree", {}},
    };
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < cases.size(); ++k) {
            Case& c = cases[(k + static_cast<size_t>(r)) % cases.size()];
            c.seconds.push_back(timed(root, c.command, &c.peak_kb));
        }
    }
    std::printf("%d databases of %d records, median of %d rounds\n", databases, RECORDS, rounds);
    for (const Case& c : cases) {
        std::printf("  %-32s %8.3f s   peak %6ld KB\n", c.name, median(c.seconds), c.peak_kb);
    }
    double floor = median(cases[0].seconds);
    double tree = median(cases.back().seconds);
    bool met = tree * TARGET_RATIO <= floor;
    std::printf("tbxmend -n -r is %.1f x faster than the cat loop (target: %.0f x): %s\n",
                floor / tree, TARGET_RATIO, met ? "met" : "MISSED");
    if (own) {
        fs::remove_all(root);
    }
    return met ? 0 : 1;
}
