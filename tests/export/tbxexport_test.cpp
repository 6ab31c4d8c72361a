// tbxexport as a program on real files, its output read back by Python's csv, json and
// sqlite3 modules (read_export.py): every record of the chosen share once, in order, its
// values byte-exact after the code page, in all three formats; damage refused unless
// --as-is; outputs that exist, database files and locks respected; and the statuses.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

using ::testing::HasSubstr;

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs tbxexport in the current directory.
Result run_export(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        FILE* o = std::freopen("stdout.txt", "w", stdout);
        FILE* e = std::freopen("stderr.txt", "w", stderr);
        (void)o;
        (void)e;
        std::vector<char*> argv{const_cast<char*>("tbxexport")};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::string asan = std::string("ASAN_OPTIONS=verify_asan_link_order=0:") +
                           (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "");
        putenv(asan.data());
        execv(TBX_BINARY_DIR "/tbxexport", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp("stdout.txt"),
             slurp("stderr.txt")};
    unlink("stdout.txt");
    unlink("stderr.txt");
    return r;
}

// The export as the standard readers see it: a line of names, a line per row.
std::string read_back(const std::string& format, const std::string& file,
                      const std::string& table = "") {
    std::string command = "python3 '" TBX_SOURCE_DIR "/tests/export/read_export.py' " + format +
                          " '" + file + "' '" + table + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while (pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    int status = pipe != nullptr ? pclose(pipe) : -1;
    return status == 0 ? out : "reader failed: " + out;
}

// The form read_export.py prints: each value as the hex of its bytes, "-" when empty.
std::string line(const std::vector<std::string>& values) {
    std::string out;
    for (const std::string& v : values) {
        if (!out.empty()) {
            out += ' ';
        }
        if (v.empty()) {
            out += '-';
        }
        for (unsigned char c : v) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", c);
            out += hex;
        }
    }
    return out + "\n";
}

// Fields NAME (10), a blank name (6), CITY (8), City (5), record (4): an empty name and
// names repeated, among themselves and against the column the export adds.
constexpr char HEADER[] =
    "TBX;1,Mix\r\nNAME\r\n10\r\n\r\n6\r\nCITY\r\n8,5\r\nCity\r\n5\r\nrecord\r\n4\r\n";
constexpr int LENGTH = 34;

std::string record(const std::string& fields) {
    std::string r = fields;
    r.resize(LENGTH - 1, ' ');
    return r + "\r";
}

std::string many(const std::string& bytes, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += bytes;
    }
    return out;
}

// CP437 letters and box characters, a comma and quotes, a deleted record, a blank one and a
// full one, then the end marker.
std::string mix_records() {
    return record(std::string("Zo\x89 \xC9\xCD\xBB   a,\"b\" K\x94ln    x y  R1  ")) +
           record("/ead      gone  Paris   Lyon 2   ") + record("") +
           record(
               "ABCDEFGHIJ  lead\x8E\xB3\xC4\xC4"
               "end 123459999") +
           record("\\");
}

// The rows as UTF-8, without trailing blanks: number, deleted, the five fields.
struct Row {
    const char* number;
    bool deleted;
    std::vector<std::string> fields;
};
const std::vector<Row> MIX_ROWS = {
    {"1", false, {"Zoë ╔═╗", "a,\"b\"", "Köln", "x y", "R1"}},
    {"2", true, {"/ead", "gone", "Paris", "Lyon", "2"}},
    {"3", false, {"", "", "", "", ""}},
    {"4", false, {"ABCDEFGHIJ", "  lead", "Ä│──end", "12345", "9999"}},
};

class Tbxexport : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        if (std::system("python3 -c 'import csv, json, sqlite3' >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "python3 with its csv, json and sqlite3 modules is needed";
        }
        write_file("MIX.HDR", HEADER);
        write_file("MIX.DTA", mix_records());
    }
};

TEST_F(Tbxexport, EveryFormatGivesTheChosenRecordsOnceInOrderByteExact) {
    struct Case {
        const char* what;
        std::string format;
        std::vector<std::string> options;
        bool numbers;  // a record column
        bool flag;     // a deleted column
        bool deleted;  // deleted records come out
        bool live;     // live records come out
    };
    const Case cases[] = {
        {"csv, the default", "csv", {}, false, false, false, true},
        {"csv with numbers, deleted included",
         "csv",
         {"--numbers", "--deleted", "include"},
         true,
         true,
         true,
         true},
        {"jsonl, only the deleted",
         "jsonl",
         {"--format", "jsonl", "--deleted", "only"},
         false,
         false,
         true,
         false},
        {"jsonl with numbers", "jsonl", {"--format=jsonl", "--numbers"}, true, false, false, true},
        {"sqlite, deleted included",
         "sqlite",
         {"-f", "sqlite", "--deleted=include"},
         true,
         true,
         true,
         true},
        {"sqlite", "sqlite", {"--format", "sqlite"}, true, false, false, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-o", "out", "mix"});
        Result r = run_export(args);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.what;
        std::vector<std::string> names;
        if (c.numbers) {
            names.push_back("record");
        }
        names.insert(names.end(),
                     {"NAME", "FIELD02", "CITY", "City_2", c.numbers ? "record_2" : "record"});
        if (c.flag) {
            names.push_back("deleted");
        }
        std::string wanted = line(names);
        for (const Row& row : MIX_ROWS) {
            if (row.deleted ? !c.deleted : !c.live) {
                continue;
            }
            std::vector<std::string> values;
            if (c.numbers) {
                values.push_back(row.number);
            }
            values.insert(values.end(), row.fields.begin(), row.fields.end());
            if (c.flag) {
                values.push_back(c.format == "jsonl" ? (row.deleted ? "true" : "false")
                                                     : (row.deleted ? "1" : "0"));
            }
            wanted += line(values);
        }
        EXPECT_EQ(read_back(c.format, path("out"), "MIX"), wanted) << c.what;
        if (c.format == "csv") {
            std::string bytes = read_file("out");
            size_t lf = 0;
            size_t crlf = 0;
            for (size_t i = 0; i < bytes.size(); ++i) {
                lf += bytes[i] == '\n';
                crlf += bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r';
            }
            EXPECT_EQ(lf, crlf) << c.what << ": every line ends in CR LF";
        }
        std::remove("out");
    }
}

TEST_F(Tbxexport, BlanksCodePagesAndNamesAsAsked) {
    // --keep-blanks keeps the trailing blanks; CP850 reads byte 0xD5 as a dotless i where
    // CP437 has a box corner; a DOS name in another case with an extension finds MIX.
    write_file("CP.HDR", "TBX\r\nA\r\n4\r\n");
    write_file("CP.DTA", record("\xD5 ").substr(0, 4) + "\r");
    Result r = run_export({"cp.dta"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "A\r\n╒\r\n");
    r = run_export({"--encoding", "CP850", "--keep-blanks", "--format", "jsonl", dos("cp.HDR")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"A\":\"ı   \"}\n");
    // A lone empty value is not a blank line.
    write_file("CP.DTA", record("").substr(0, 4) + "\r");
    EXPECT_EQ(run_export({"CP"}).out, "A\r\n\"\"\r\n");
}

TEST_F(Tbxexport, DamagedRecordsAreRefusedUnlessAsIs) {
    struct Case {
        const char* what;
        std::string records;
        std::string value;  // the first field as --as-is gives it
    };
    const Case cases[] = {
        {"a control byte",
         record("ab\x01"
                "c") +
             record("\\"),
         "ab\x01"
         "c"},
        // In front of the last ten records, where no end marker is looked for.
        {"a backslash first", record("\\x") + many(record("x"), 11) + record("\\"), "\\x"},
        {"no carriage return", std::string(LENGTH - 1, 'q') + "\n" + record("\\"), "qqqqqqqqqq"},
    };
    for (const Case& c : cases) {
        write_file("MIX.DTA", c.records);
        for (const char* format : {"csv", "jsonl", "sqlite"}) {
            Result r = run_export({"--format", format, "-o", "out", "MIX"});
            EXPECT_EQ(r.status, 4) << c.what << " " << format;
            EXPECT_THAT(r.err, HasSubstr("tbxexport: MIX: ")) << c.what;
            EXPECT_THAT(r.err, HasSubstr("tbxmend")) << c.what;
            EXPECT_FALSE(std::filesystem::exists(path("out"))) << c.what << " " << format;
            EXPECT_FALSE(std::filesystem::exists(path("out.tbxexport-part"))) << c.what;
        }
        EXPECT_EQ(run_export({"MIX"}).out, "") << c.what;
        Result r = run_export({"--as-is", "--format", "jsonl", "MIX"});
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_THAT(r.err, HasSubstr("control bytes")) << c.what;
        write_file("as-is.jsonl", r.out);
        std::string rows = read_back("jsonl", path("as-is.jsonl"));
        rows = rows.substr(rows.find('\n') + 1);
        EXPECT_EQ(rows.substr(0, rows.find(' ')) + "\n", line({c.value})) << c.what;
    }
    // The data files are as they were: the export changed nothing.
    EXPECT_EQ(read_file("MIX.DTA"), cases[2].records);
}

TEST_F(Tbxexport, OutputsThatExistAreKeptUnlessForced) {
    write_file("out.csv", "precious");
    Result r = run_export({"-o", "out.csv", "MIX"});
    EXPECT_EQ(r.status, 8);
    EXPECT_THAT(r.err, HasSubstr("exists"));
    EXPECT_EQ(read_file("out.csv"), "precious");
    r = run_export({"-o", "out.csv", "--force", "MIX"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(read_file("out.csv"), HasSubstr("NAME,FIELD02"));
    // The database's own files are never an output, even with --force.
    for (const char* file : {"MIX.DTA", "./MIX.HDR"}) {
        std::string before = slurp(path(file));
        r = run_export({"-o", file, "--force", "MIX"});
        EXPECT_EQ(r.status, 8) << file;
        EXPECT_THAT(r.err, HasSubstr("one of the database's files")) << file;
        EXPECT_EQ(slurp(path(file)), before) << file;
    }
    // SQLite: a second table goes beside the first; the same table again only with --force.
    write_file("OTHER.HDR", "TBX\r\nA\r\n2\r\n");
    write_file("OTHER.DTA", "ok\r");
    ASSERT_EQ(run_export({"-f", "sqlite", "-o", "db", "MIX"}).status, 0);
    r = run_export({"-f", "sqlite", "-o", "db", "MIX", "other"});
    EXPECT_EQ(r.status, 8);
    EXPECT_THAT(r.err, HasSubstr("table MIX exists"));
    EXPECT_EQ(read_back("sqlite", path("db"), "OTHER"), line({"record", "A"}) + line({"1", "ok"}));
    EXPECT_EQ(
        run_export({"-f", "sqlite", "-o", "db", "--force", "--deleted", "only", "MIX"}).status, 0);
    EXPECT_EQ(read_back("sqlite", path("db"), "MIX"),
              line({"record", "NAME", "FIELD02", "CITY", "City_2", "record_2"}) +
                  line({"2", "/ead", "gone", "Paris", "Lyon", "2"}));
    // A new SQLite file with no table written is not left behind.
    write_file("MIX.DTA", record("\x01"));
    EXPECT_EQ(run_export({"-f", "sqlite", "-o", "new.db", "MIX"}).status, 4);
    EXPECT_FALSE(std::filesystem::exists(path("new.db")));
}

TEST_F(Tbxexport, ADatabaseUnderRepairIsNotRead) {
    int fd = open("MIX.DTA", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    Result r = run_export({"MIX"});
    EXPECT_EQ(r.status, 8);
    EXPECT_THAT(r.err, HasSubstr("tbxexport: MIX: in use"));
    EXPECT_EQ(r.out, "");
    close(fd);
    // A shared lock, as a check holds it, is no obstacle.
    fd = open("MIX.DTA", O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    EXPECT_EQ(run_export({"MIX"}).status, 0);
    close(fd);
}

TEST_F(Tbxexport, StatusesOfUsageAndOperationalErrors) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"--format", "sqlite", "MIX"}, 16, "sqlite needs -o FILE"},
        {{"--format", "xml", "MIX"}, 16, "unknown format"},
        {{"MIX", "MIX"}, 16, "take one DATABASE"},
        {{"--deleted", "some", "MIX"}, 16, "--deleted takes"},
        {{"--encoding", "NO-SUCH-PAGE", "MIX"}, 16, "unknown code page"},
        {{"--encoding", "UTF-8", "MIX"}, 16, "not a single-byte code page"},
        {{}, 16, "no DATABASE"},
        {{"NOSUCH"}, 8, "tbxexport: NOSUCH: Database does not exist"},
        {{"--help"}, 0, ""},
        {{"--version"}, 0, ""},
    };
    for (const Case& c : cases) {
        Result r = run_export(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
    write_file("BAD.HDR", "TBX\r\n");
    write_file("BAD.DTA", "");
    Result r = run_export({"BAD"});
    EXPECT_EQ(r.status, 8);
    EXPECT_THAT(r.err, HasSubstr("tbxexport: BAD: invalid header"));
}

}  // namespace
