// tbxmend --rebuild-header run as a program on real files: a lost header comes back so that
// the database checks clean, an old header is kept before anything is written, -n writes
// nothing, a file without a record length is refused, and each exit status comes out.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct Result {
    // The exit status, or -1 when a signal ended the program.
    int status;
    std::string out;
    std::string err;
};

// Records of a name, a date, an amount, a flag and a town (59 characters with the carriage
// return), the end marker behind them, and the index the repair writes for them.
struct Database {
    std::string data;
    // In record order, not sorted: 12 bytes an entry, two characters for each of the five fields
    // and then the record number.
    std::string index;
};

// Needs at least one record, because the end marker and its index entry are made from the last
// record the loop leaves behind.
Database make_database(int records) {
    const int lengths[] = {24, 8, 9, 1, 16};
    const char* const names[] = {"Ada Brown", "Li Wei", "Maria Costa", "Tom Hardy"};
    const char* const towns[] = {"Springfield", "Riverton", "Eastwood"};
    Database db;
    std::string record;
    std::string entry;
    for (int n = 0; n < records; ++n) {
        char date[16];
        char amount[16];
        // Stays within real dates: the day stops at 28 and the year runs from 80 to 99, so record
        // 0 has 01/01/80.
        std::snprintf(date, sizeof date, "%02d/%02d/%02d", n % 12 + 1, n % 28 + 1, 80 + n % 20);
        std::snprintf(amount, sizeof amount, "%d.%02d", n * 37 % 1000, n % 100);
        std::string values[] = {names[n % 4], date, amount, n % 3 ? "Y" : "N", towns[n % 3]};
        record.clear();
        entry.clear();
        for (int i = 0; i < 5; ++i) {
            // Pads with blanks to the field's width; a longer value would be cut, which keeps
            // every record at 59 characters.
            values[i].resize(static_cast<size_t>(lengths[i]), ' ');
            record += values[i];
        }
        record += '\r';
        // The fields start at 0, 24, 32, 41 and 42. The flag is one character wide, so its two
        // characters take in the first of the town: record 0 gives "Ad", "01", "0.", "NS", "Sp".
        for (int i = 0, at = 0; i < 5; at += lengths[i++]) {
            entry += record.substr(static_cast<size_t>(at), 2);
        }
        // Record numbers count from 1, low byte first: the 120th is 0x78 0x00.
        entry += static_cast<char>((n + 1) & 0xFF);
        entry += static_cast<char>((n + 1) >> 8);
        db.data += record;
        db.index += entry;
    }
    // The end marker is a copy of the last record with a backslash in front, so it has the full
    // length and counts as a 121st record.
    record[0] = '\\';
    db.data += record;
    // Four marker bytes replace the name and date characters; the rest, with the last real
    // record's number, stays.
    db.index += std::string("\\(\xff)") + entry.substr(4);
    return db;
}

// Each test starts with a data file and an index but no header, in a directory of its own.
class TbxmendHeaderRebuild : public ::testing::Test {
  protected:
    void SetUp() override {
        // An array, since mkdtemp writes the name it chose over the X's.
        char pattern[] = "/tmp/tbx-hdr-XXXXXX";
        dir_ = mkdtemp(pattern);
        db_ = make_database(120);
        spit(dir_ / "clients.dta", db_.data);
        spit(dir_ / "clients.inx", db_.index);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program in dir_ and waits for it; program is both the file name below
    // TBX_BINARY_DIR and argv[0].
    Result run(const std::vector<std::string>& args, const char* program = "tbxmend") {
        // Beside the directory, not in it, so that the captured output never shows up when a test
        // compares the files of dir_.
        fs::path out = dir_.string() + ".out";
        fs::path err = dir_.string() + ".err";
        pid_t pid = fork();
        if (pid == 0) {
            // With an empty standard input a question from the program meets end of file instead
            // of waiting for a key.
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            if (std::freopen(out.c_str(), "w", stdout) == nullptr ||
                std::freopen(err.c_str(), "w", stderr) == nullptr || chdir(dir_.c_str()) != 0) {
                // _exit skips the exit handlers and buffered output inherited from the test
                // process; 120 marks a failed setup, 127 a failed execv.
                _exit(120);
            }
            std::vector<char*> argv{const_cast<char*>(program)};
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            // putenv keeps the pointer and does not copy, so this string has to live until execv.
            std::string asan = std::string("ASAN_OPTIONS=verify_asan_link_order=0:") +
                               (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "");
            putenv(asan.data());
            putenv(const_cast<char*>("TBX_PRINTER=-"));
            execv((std::string(TBX_BINARY_DIR "/") + program).c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    fs::path dir_;
    Database db_;
};

TEST_F(TbxmendHeaderRebuild, LostHeaderComesBackAndTheDatabaseChecksClean) {
    // With the header missing, a plain check fails and names the option that helps.
    Result lost = run({"-n", "CLIENTS"});
    EXPECT_EQ(lost.status, 8);
    EXPECT_THAT(lost.err, HasSubstr("tbxmend --rebuild-header"));
    Result r = run({"--rebuild-header", "CLIENTS"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The 121 records are the 120 made plus the end marker; the index count leaves the marker's
    // entry out.
    EXPECT_THAT(r.out, HasSubstr("CLIENTS: record length 59, 5 fields from the index, 121 of "
                                 "121 records agree, 120 of 120 index entries: header written"));
    // Spelt as the data file is, and what the repair then finds: nothing to change.
    ASSERT_TRUE(fs::exists(dir_ / "clients.hdr"));
    EXPECT_THAT(slurp(dir_ / "clients.hdr"), HasSubstr("TBX,Rebuilt from clients.dta\r\n"
                                                       "FIELD01\r\n24,3,14\r\nFIELD02\r\n8,4,14"));
    Result check = run({"-n", "CLIENTS"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_THAT(check.out, HasSubstr("clean"));
    // The structure report reads the rebuilt header as any other.
    Result report = run({"CLIENTS"}, "tbxdesc");
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_THAT(report.out, HasSubstr("Rebuilt from clients.dta"));
    EXPECT_THAT(report.out, HasSubstr("FIELD05"));
    // A second run finds the header agreeing and writes nothing.
    auto before = files_of(dir_);
    Result again = run({"--rebuild-header", "CLIENTS"});
    EXPECT_EQ(again.status, 0);
    EXPECT_THAT(again.out, HasSubstr("the header agrees; nothing written"));
    EXPECT_EQ(files_of(dir_), before);
}

TEST_F(TbxmendHeaderRebuild, DamagedHeaderIsKeptBeforeTheNewOneIsWritten) {
    // Breaks off within the second field, without a line end, so the byte-for-byte comparison
    // below also covers the ragged end.
    std::string damaged = "TBX;1,Clients\r\nNAME\r\n24\r\nWHEN\r\n9999";
    spit(dir_ / "clients.hdr", damaged);
    // Here the database is named by its data file instead of its bare name.
    Result r = run({"--rebuild-header", "--json", "clients.dta"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\"status\":\"written\""));
    EXPECT_THAT(r.out, HasSubstr("\"fields\":5,\"source\":\"index\""));
    EXPECT_THAT(r.out, HasSubstr("clients.hdr.~1~\"}"));
    EXPECT_EQ(slurp(dir_ / "clients.hdr.~1~"), damaged);
    EXPECT_THAT(slurp(dir_ / "clients.hdr"), HasSubstr("FIELD05\r\n16,7,14\r\n"));
}

TEST_F(TbxmendHeaderRebuild, CheckPrintsTheHeaderAndWritesNothing) {
    // Without the index the fields have to come from the data's columns. It goes before the file
    // list is taken, or the comparison at the end would fail.
    fs::remove(dir_ / "clients.inx");
    auto before = files_of(dir_);
    Result r = run({"-n", "--rebuild-header", "CLIENTS"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The header must be the very start of standard output; the messages go to standard error, so
    // the output can be redirected into a file.
    EXPECT_THAT(r.out, ::testing::StartsWith("TBX,Rebuilt from clients.dta\r\nFIELD01\r\n"));
    EXPECT_THAT(r.err, HasSubstr("fields from the columns"));
    EXPECT_THAT(r.err, HasSubstr("header printed, nothing written"));
    EXPECT_EQ(files_of(dir_), before);
}

TEST_F(TbxmendHeaderRebuild, RefusalsAndUsage) {
    // The same records with a line feed behind each carriage return, which makes them 60
    // characters long.
    std::string crlf;
    for (char c : db_.data) {
        crlf += c;
        crlf += c == '\r' ? "\n" : "";
    }
    spit(dir_ / "lines.dta", crlf);
    // Status 8 is for a database that cannot be rebuilt, also when another one is named before it;
    // 16 is for a wrong command line.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"--rebuild-header", "LINES"}, 8, "LINES: no record length: the records do not end"},
        {{"--rebuild-header", "NOTHERE"}, 8, "Database does not exist"},
        {{"--rebuild-header", "CLIENTS", "LINES"}, 8, "LINES: no record length"},
        {{"--rebuild-header", "-y", "--keep-deleted", "CLIENTS"}, 16, "goes with -n only"},
        {{"--force", "-n", "CLIENTS"}, 16, "--force goes with --rebuild-header"},
        {{"--rebuild-header"}, 16, "no DATABASE given"},
    };
    for (const auto& c : cases) {
        // Names the failing case by its last argument, so args must not be empty.
        SCOPED_TRACE(c.args.back());
        Result r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
    // Checked after all the cases, since two of them name LINES.
    EXPECT_FALSE(fs::exists(dir_ / "lines.hdr"));
}

}  // namespace
