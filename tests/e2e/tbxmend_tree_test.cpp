// tbxmend -r over a tree of databases, run as a program: the output and the status are the
// same for any number of jobs, -p repairs what -y --keep-deleted repairs and leaves the rest
// to a person, the change log's lines stay whole when jobs write it side by side, and a
// signal stops the whole run.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int FIELD_LENGTH = 40;
constexpr int LENGTH = 2 * FIELD_LENGTH + 1;
const char* const HEADER = "TBX;1,Tree\nA\n40\nB\n40\n";

struct Result {
    int status;
    std::string out;
    std::string err;
};

// A run's exit status; one still going after two minutes is killed.
int wait_for(pid_t pid) {
    return wait_at_most(pid, 120000);
}

// Records of the data file: n of them, deleted ones and control bytes among them when
// damaged, then the end marker (the last record behind a backslash).
std::string data(int n, bool damaged) {
    std::string d;
    std::string last;
    for (int i = 0; i < n; ++i) {
        std::string r(LENGTH - 1, static_cast<char>('a' + i % 26));
        if (damaged && i % 5 == 1) {
            r[3] = '\x01';
        }
        if (damaged && i % 7 == 2) {
            r[0] = '/';  // deleted
        }
        last = r;
        d += r + '\r';
    }
    return d + '\\' + last.substr(1) + '\r';
}

class TbxmendTree : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tbx-tree-e2e-XXXXXX";
        root_ = mkdtemp(pattern);
    }
    void TearDown() override {
        if (held_ >= 0) {
            close(held_);
        }
        fs::remove_all(root_);
    }
    void database(const fs::path& base, const std::string& hdr, const std::string& dta,
                  const std::string& bytes, const std::string& header = HEADER) {
        fs::create_directories(base);
        spit(base / hdr, header);
        if (!dta.empty()) {
            spit(base / dta, bytes);
        }
    }
    // A tree of damaged, clean, locked, header-less and unloadable databases, names in any
    // case, and a link to a directory that is not followed.
    fs::path tree(const std::string& name) {
        fs::path t = root_ / name;
        database(t / "2024" / "north", "SALES.HDR", "sales.dta", data(30, true));
        database(t / "2024" / "south", "sales.hdr", "SALES.DTA", data(20, false));
        EXPECT_EQ(run(t / "2024" / "south", {"-y", "--keep-deleted", "sales"}).status, 1);
        database(t / "2025", "Clients.Hdr", "CLIENTS.dta", data(50, true));
        database(t / "2025", "stock.HDR", "", "");
        database(t / "2025" / "bad", "BAD.HDR", "BAD.DTA", data(3, false), "not a header\n");
        database(t / "locked", "L.HDR", "L.DTA", data(10, true));
        fs::create_directory_symlink(t / "2024", t / "2025" / "again");
        return t;
    }
    void lock(const fs::path& file) {
        held_ = open(file.c_str(), O_RDONLY);
        ASSERT_EQ(flock(held_, LOCK_EX), 0);
    }
    Result run(const fs::path& d, const std::vector<std::string>& args) {
        int status = wait_for(start(d, args, root_ / "out", root_ / "err"));
        return {status, slurp(root_ / "out"), slurp(root_ / "err")};
    }
    fs::path root_;
    int held_ = -1;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

TEST_F(TbxmendTree, SameOutputAndStatusWhateverTheJobs) {
    for (std::vector<std::string> mode : {std::vector<std::string>{"-n"},
                                          {"-n", "--json"},
                                          {"-n", "-q"},
                                          {"-p", "--json"},
                                          {"-y", "--keep-deleted"}}) {
        SCOPED_TRACE(mode[0] + " " + (mode.size() > 1 ? mode[1] : ""));
        std::vector<Result> results;
        std::vector<std::map<std::string, std::string>> after;
        for (const char* jobs : {"1", "8"}) {
            fs::path in = root_ / jobs;
            fs::remove_all(in);
            fs::path t = tree(std::string(jobs) + "/t");
            lock(t / "locked" / "L.DTA");
            std::map<std::string, std::string> before = files_of(t);
            std::vector<std::string> args = mode;
            args.insert(args.end(), {"-j", jobs, "-r", "t"});
            results.push_back(run(in, args));
            close(held_);
            held_ = -1;
            after.push_back(files_of(t));
            if (mode[0] == "-n") {
                EXPECT_EQ(after.back(), before);
            }
        }
        EXPECT_EQ(results[0].out, results[1].out);
        EXPECT_EQ(results[0].err, results[1].err);
        EXPECT_EQ(results[0].status, results[1].status);
        EXPECT_EQ(after[0], after[1]);
        // damage (4, or repaired: 1) and errors (8): the header without data, the lock.
        EXPECT_EQ(results[0].status, mode[0] == "-n" ? 12 : mode[0] == "-p" ? 13 : 9);
        EXPECT_THAT(results[0].err, HasSubstr("t/locked/L.HDR: in use by another program"));
        EXPECT_THAT(results[0].err, HasSubstr("t/2025/stock.HDR: Database does not exist"));
        EXPECT_THAT(results[0].out, Not(HasSubstr("again")));
    }
}

TEST_F(TbxmendTree, TextLinesInPathOrderThenTheTotal) {
    fs::path t = tree("t");
    Result r = run(root_, {"-n", "-r", "t"});
    std::vector<std::string> summaries;
    for (const std::string& line : lines(r.out)) {
        if (line.find(": record ") == std::string::npos &&
            line.find(": index ") == std::string::npos) {
            summaries.push_back(line.substr(0, line.find(':')));
        }
    }
    EXPECT_EQ(summaries,
              (std::vector<std::string>{"t/2024/north/SALES.HDR", "t/2024/south/sales.hdr",
                                        "t/2025/Clients.Hdr", "t/locked/L.HDR", "total"}));
    EXPECT_EQ(lines(r.out).back(),
              "total: 6 databases, 1 clean, 0 repaired, 3 damage left, 2 errors, 0 cancelled, "
              "0 not reached");
    // -q: the databases with damage or errors only.
    Result quiet = run(root_, {"-n", "-q", "-r", "t"});
    EXPECT_THAT(quiet.out, Not(HasSubstr("south")));
    EXPECT_THAT(quiet.out, HasSubstr("t/2025/Clients.Hdr: 50 records"));
    EXPECT_EQ(quiet.status, 12);
}

// -p repairs exactly what -y --keep-deleted repairs; what a person must see (a header that
// does not load) has status 4, what is no damage (a lock, no data file) stays an error, and
// only the databases that had damage are printed.
TEST_F(TbxmendTree, PreenRepairsWhatKeepDeletedWouldAndLeavesTheRest) {
    fs::path p = tree("p");
    fs::path y = tree("y");
    Result preen = run(root_, {"-p", "-r", "p"});
    Result yes = run(root_, {"-y", "--keep-deleted", "-r", "y"});
    EXPECT_EQ(yes.status, 9);
    EXPECT_EQ(preen.status, 13);  // 1 repaired, 4 the bad header, 8 the header without data
    EXPECT_THAT(preen.err, HasSubstr("p/2025/bad/BAD.HDR: "));
    std::map<std::string, std::string> preened = files_of(p);
    std::map<std::string, std::string> repaired = files_of(y);
    ASSERT_EQ(preened.size(), repaired.size());
    for (auto a = preened.begin(), b = repaired.begin(); a != preened.end(); ++a, ++b) {
        EXPECT_EQ(a->first, b->first);
        EXPECT_EQ(a->second, b->second) << a->first;
    }
    EXPECT_THAT(preen.out, HasSubstr("p/2025/Clients.Hdr: 50 records"));
    EXPECT_THAT(preen.out, Not(HasSubstr("south")));
    // Once repaired, a preen is silent, and so a nightly job sends no mail.
    fs::remove_all(p / "2025" / "bad");
    fs::remove(p / "2025" / "stock.HDR");
    Result again = run(root_, {"-p", "-r", "p"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "");
}

// Jobs append to one log side by side: every line stays whole and each database has its
// group, begin line before its changes and the end line last.
TEST_F(TbxmendTree, LogLinesOfJobsStayWhole) {
    for (int i = 0; i < 24; ++i) {
        database(root_ / "many" / ("d" + std::to_string(i)), "DB.HDR", "DB.DTA", data(60, true));
    }
    spit(root_ / "log", "a line cut short");
    Result r =
        run(root_, {"-y", "--keep-deleted", "--log", "log", "--json", "-j", "8", "-r", "many"});
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<std::string> logged = lines(slurp(root_ / "log"));
    ASSERT_GT(logged.size(), 24u * 3);
    EXPECT_EQ(logged[0], "a line cut short");
    std::map<std::string, std::vector<std::string>> kinds;
    for (size_t i = 1; i < logged.size(); ++i) {
        const std::string& line = logged[i];
        ASSERT_EQ(line.front(), '{') << line;
        ASSERT_EQ(line.back(), '}') << line;
        size_t name = line.find("\"database\":\"many/d");
        ASSERT_NE(name, std::string::npos) << line;
        std::string db = line.substr(name + 12, line.find('"', name + 12) - name - 12);
        size_t kind = line.find("\"kind\":\"");
        kinds[db].push_back(line.substr(kind + 8, line.find('"', kind + 8) - kind - 8));
    }
    ASSERT_EQ(kinds.size(), 24u);
    for (const auto& [db, k] : kinds) {
        EXPECT_EQ(k.front(), "begin") << db;
        EXPECT_EQ(k.back(), "end") << db;
    }
}

// A signal stops the whole run: the running jobs cancel, none starts after, and the total
// tells how many were not reached.
TEST_F(TbxmendTree, SignalStopsTheWholeRun) {
    // One data file of 60000 records under 300 names.
    database(root_ / "big" / "d0", "DB.HDR", "DB.DTA", data(60000, false));
    for (int i = 1; i < 300; ++i) {
        database(root_ / "big" / ("d" + std::to_string(i)), "DB.HDR", "", "");
        fs::create_hard_link(root_ / "big" / "d0" / "DB.DTA",
                             root_ / "big" / ("d" + std::to_string(i)) / "DB.DTA");
    }
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        fs::remove(root_ / "out");
        pid_t pid = start(root_, {"-n", "-j", jobs, "-r", "big"}, root_ / "out", root_ / "err");
        // Once the first database is out: the run has its signals caught by then.
        for (int i = 0; i < 2000 && slurp(root_ / "out").empty(); ++i) {
            usleep(5000);
        }
        kill(pid, SIGTERM);
        int status = wait_for(pid);
        std::string out = slurp(root_ / "out");
        EXPECT_EQ(status & 32, 32) << status << slurp(root_ / "err");
        std::vector<std::string> got = lines(out);
        ASSERT_FALSE(got.empty());
        const std::string& total = got.back();
        EXPECT_THAT(total, HasSubstr("total: 300 databases"));
        EXPECT_THAT(total, Not(HasSubstr(" 0 not reached")));
        EXPECT_THAT(total, Not(HasSubstr(" 0 cancelled")));
    }
}

TEST_F(TbxmendTree, UsageErrors) {
    for (std::vector<std::string> args : {std::vector<std::string>{"-n", "-j", "2", "db"},
                                          {"-n", "-x", "db"},
                                          {"-n", "-r", "-j", "0", "."},
                                          {"-n", "-r", "-j", "2x", "."},
                                          {"-p", "-y", "--keep-deleted", "db"},
                                          {"-p", "--remove-deleted", "db"},
                                          {"-p", "-r"},
                                          {"--rebuild-header", "-r", "."}}) {
        Result r = run(root_, args);
        EXPECT_EQ(r.status, 16) << args[1] << r.err;
    }
}

}  // namespace
