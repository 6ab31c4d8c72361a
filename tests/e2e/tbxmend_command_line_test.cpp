// tbxmend's command line, run as a program on real files: what a check reports is what the
// repair then does, the log names every changed byte, backups give the old files back, the
// lock keeps a second run off a database, each exit status comes out where it should, and a
// signal ends a run, by command line or by script.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/process_state.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr int FIELDS = 4;
constexpr int FIELD_LENGTH = 50;
constexpr int LENGTH = FIELDS * FIELD_LENGTH + 1;
constexpr int RECORDS = 200;

struct Result {
    int status;
    std::string out;
    std::string err;
};

// The run's exit status; a run still going after a minute is killed, so that a hang fails
// its test instead of stopping the suite.
int wait_for(pid_t pid) {
    return wait_at_most(pid, 60000);
}

// Waits up to ten seconds for text to appear in a file that a run writes.
bool wait_for_text(const fs::path& file, const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
        if (slurp(file).find(text) != std::string::npos) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

class TbxmendCommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = scratch_.str();
        std::string header = "TBX;1,Command line\n";
        for (int i = 0; i < FIELDS; ++i) {
            header += "F" + std::to_string(i) + "\n" + std::to_string(FIELD_LENGTH) + "\n";
        }
        header_ = header;
        for (int n = 0; n < RECORDS; ++n) {
            std::string r(LENGTH - 1, static_cast<char>('a' + n % 26));
            r += '\r';
            if (n % 9 == 4) {
                r[0] = '/';
            }
            if (n % 13 == 6) {
                r[30] = '\t';
                r[31] = '\x01';
            }
            if (n == 17) {
                r[LENGTH - 1] = 'x';  // the carriage return lost
            }
            if (n == 2) {
                r[0] = '\\';
            }
            if (n == RECORDS - 4) {
                r[0] = '\\';  // the end of the data
            }
            data_ += r;
        }
        data_ += "tail behind the end";
        make(dir("db"));
    }
    fs::path dir(const std::string& name) { return root_ / name; }
    // The damaged database in a fresh directory.
    void make(const fs::path& d) {
        fs::remove_all(d);
        fs::create_directory(d);
        spit(d / "CLIENTS.HDR", header_);
        spit(d / "CLIENTS.DTA", data_);
        spit(d / "CLIENTS.INX", "stale index");
    }
    Result run(const fs::path& d, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {}, int user = -1) {
        pid_t pid = start(d, args, root_ / "out", root_ / "err", -1, env, user);
        int status = wait_for(pid);
        return {status, slurp(root_ / "out"), slurp(root_ / "err")};
    }
    // The dialogue with its keys on standard input.
    Result dialogue(const fs::path& d, const std::string& keys) {
        int p[2];
        EXPECT_EQ(pipe(p), 0);
        pid_t pid = start(d, {}, root_ / "out", root_ / "err", p[0]);
        close(p[0]);
        EXPECT_EQ(write(p[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        close(p[1]);
        int status = wait_for(pid);
        return {status, slurp(root_ / "out"), slurp(root_ / "err")};
    }

    ScratchFolder scratch_{"cli"};
    fs::path root_;
    std::string header_;
    std::string data_;
};

// The number behind "key": in a JSON summary.
long json_number(const std::string& json, const std::string& key) {
    size_t at = json.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::atol(json.c_str() + at + key.size() + 3);
}

TEST_F(TbxmendCommandLine, CheckWritesNothingAndCountsWhatTheRepairThenDoes) {
    for (bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "remove deleted" : "keep deleted");
        fs::path d = dir("db");
        make(d);
        const char* choice = remove ? "--remove-deleted" : "--keep-deleted";
        auto before = files_of(d);
        Result check = run(d, {"-n", "--json", choice, "clients"});
        EXPECT_EQ(check.status, 4) << check.err;
        EXPECT_EQ(files_of(d), before);  // every byte, and no file more or less
        Result repair = run(d, {"-y", "--json", choice, "CLIENTS.HDR"});
        EXPECT_EQ(repair.status, 1) << repair.err;
        long fixes = json_number(repair.out, "fixes");
        EXPECT_GT(fixes, 0);
        EXPECT_EQ(json_number(check.out.substr(check.out.rfind("{\"database\"")), "fixes"), fixes);
        // The dialogue with the same answer gives the same files.
        fs::path other = dir("dialogue");
        make(other);
        Result shown = dialogue(other, remove ? "[13][13]1[324][13][13]" : "[13][13]1[324]N[13]");
        EXPECT_EQ(shown.status, 0);
        EXPECT_EQ(files_of(other), files_of(d));
        EXPECT_THAT(shown.out, HasSubstr("Number of fixes made:    " + std::to_string(fixes)));
        // Repaired, nothing is left to find or to change.
        auto repaired = files_of(d);
        EXPECT_EQ(run(d, {"-n", choice, "clients"}).status, 0);
        Result again = run(d, {"-y", choice, "clients"});
        EXPECT_EQ(again.status, 0);
        EXPECT_THAT(again.out, HasSubstr(": clean"));
        EXPECT_EQ(files_of(d), repaired);
    }
}

// The bytes of a JSON string value behind "key": in line, decoded.
std::string json_bytes(const std::string& line, const std::string& key) {
    size_t at = line.find("\"" + key + "\":\"");
    std::string out;
    for (size_t i = at + key.size() + 4; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] != '\\') {
            out += line[i];
        } else if (line[++i] == 'u') {
            out += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
            i += 4;
        } else {
            out += line[i];
        }
    }
    return out;
}

// Applying the logged changes to the old data file gives the repaired one, byte for byte.
TEST_F(TbxmendCommandLine, TheLogListsExactlyTheChangedBytes) {
    fs::path d = dir("db");
    std::string log = (root_ / "changes.log").string();
    Result r = run(d, {"-y", "--keep-deleted", "--json", "--log", log, "clients"});
    ASSERT_EQ(r.status, 1) << r.err;
    std::string rebuilt = data_;
    std::ifstream in(log);
    int lines = 0;
    bool index = false;
    for (std::string line; std::getline(in, line); ++lines) {
        std::string kind = json_bytes(line, "kind");
        if (kind == "begin" || kind == "end") {
            continue;  // the group's first and last lines
        }
        if (kind == "cut") {
            rebuilt.resize(static_cast<size_t>(json_number(line, "new_size")));
        } else if (kind == "index") {
            index = true;
        } else {
            std::string old = json_bytes(line, "old");
            std::string now = json_bytes(line, "new");
            size_t offset = static_cast<size_t>(json_number(line, "offset"));
            EXPECT_EQ(rebuilt.substr(offset, old.size()), old) << line;
            if (rebuilt.size() < offset + now.size()) {
                rebuilt.resize(offset + now.size());
            }
            rebuilt.replace(offset, now.size(), now);
        }
    }
    EXPECT_TRUE(index);
    EXPECT_TRUE(rebuilt == slurp(d / "CLIENTS.DTA"));
    // A clean database adds nothing to the log.
    EXPECT_EQ(run(d, {"-y", "--keep-deleted", "--log", log, "clients"}).status, 0);
    std::ifstream again(log);
    int after = 0;
    for (std::string line; std::getline(again, line);) {
        ++after;
    }
    EXPECT_EQ(after, lines);
}

TEST_F(TbxmendCommandLine, BackupsGiveTheOldFilesBack) {
    for (const char* choice : {"--remove-deleted", "--keep-deleted"}) {
        SCOPED_TRACE(choice);
        fs::path d = dir("db");
        make(d);
        ASSERT_EQ(run(d, {"-y", "--backup", choice, "clients"}).status, 1);
        EXPECT_TRUE(slurp(d / "CLIENTS.DTA.~1~") == data_);
        EXPECT_EQ(slurp(d / "CLIENTS.INX.~1~"), "stale index");
        // Nothing changes the second time, so no backup is kept.
        auto repaired = files_of(d);
        ASSERT_EQ(run(d, {"-y", "--backup", choice, "clients"}).status, 0);
        EXPECT_EQ(files_of(d), repaired);
    }
}

TEST_F(TbxmendCommandLine, ExitStatuses) {
    fs::path d = dir("db");
    fs::create_directory(dir("bad"));
    spit(dir("bad") / "BAD.HDR", "TBX;1,No fields\n");
    spit(dir("bad") / "BAD.DTA", "x");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;  // on standard error
    };
    const Case cases[] = {
        {{"-y", "clients"}, 16, "-y needs --remove-deleted or --keep-deleted"},
        {{"--frobnicate", "clients"}, 16, "unknown option '--frobnicate'"},
        {{"-n"}, 16, "no DATABASE given"},
        {{"-n", "-y", "--keep-deleted", "clients"}, 16, "exclude each other"},
        {{"-n", "--log"}, 16, "needs a value"},
        {{"-n", "nothing"}, 8, "tbxmend: nothing: Database does not exist"},
        {{"-n", "../bad/bad"}, 8, "tbxmend: ../bad/bad: invalid header"},
        // One that fails does not stop the rest.
        {{"-n", "nothing", "clients"}, 12, "tbxmend: nothing:"},
        {{"-y", "--keep-deleted", "--", "clients"}, 1, ""},
        {{"-y", "--keep-deleted", "clients"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Result r = run(d, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
    EXPECT_EQ(run(d, {"--version"}).status, 0);
    EXPECT_THAT(run(d, {"--help"}).out, HasSubstr("--remove-deleted"));
}

// A pipe or a device under one of the database's names is refused with status 8 at once,
// by the check and by the repair alike, and nothing else is touched.
TEST_F(TbxmendCommandLine, PipesAndDevicesAreNoDatabaseFiles) {
    struct Case {
        const char* file;
        bool pipe;  // else a link to /dev/zero
        const char* message;
    };
    const Case cases[] = {
        {"CLIENTS.DTA", true, "DTA: not a regular file"},
        {"CLIENTS.DTA", false, "DTA: not a regular file"},
        {"CLIENTS.HDR", true, "Can't open"},
        {"CLIENTS.HDR", false, "Can't open"},
        {"CLIENTS.INX", true, "Can't open"},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"-n", "-y"}) {
            SCOPED_TRACE(std::string(c.file) + (c.pipe ? " pipe " : " device ") + mode);
            fs::path d = dir("db");
            make(d);
            fs::remove(d / c.file);
            if (c.pipe) {
                ASSERT_EQ(mkfifo((d / c.file).c_str(), 0600), 0);
            } else {
                fs::create_symlink("/dev/zero", d / c.file);
            }
            auto before = files_of(d);
            Result r = run(d, {mode, "--keep-deleted", "clients"});
            EXPECT_EQ(r.status, 8);
            EXPECT_THAT(r.err, HasSubstr(c.message));
            EXPECT_EQ(files_of(d), before);
        }
    }
}

// A signal ends the work as Esc would: the index, which no longer matches, is deleted, and
// the run says so. The log is a full pipe, so that tbxmend waits at its first change until
// the signal has come. Removing deleted records, the stopped run changed no byte of the data
// file, and the log's last change line says that the changes above it are not there; the
// group's end line says the run was cancelled.
TEST_F(TbxmendCommandLine, ASignalCancels) {
    for (const char* choice : {"--keep-deleted", "--remove-deleted"}) {
        SCOPED_TRACE(choice);
        fs::path d = dir("db");
        make(d);
        fs::path log = root_ / "log";
        fs::remove(log);
        ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
        int fifo = open(log.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fifo, 0);
        std::string filler(4096, '.');
        while (write(fifo, filler.data(), filler.size()) > 0) {
        }
        // Stopped at its first write to the log, which it makes with the signals caught,
        // the run gets the signal there. (Its /proc/PID/fd cannot tell when it has the log
        // open: tbxmend is not dumpable, so only root may read it.)
        pid_t pid = start(
            d, {"-y", choice, "--log", log.string(), "clients"}, root_ / "out", root_ / "err", -1,
            {std::string("LD_PRELOAD=") + TBX_BINARY_DIR + "/libtbxmend_fault_shim.so",
             "TBX_FAULT=stop:" + log.string() + ":1"});
        for (int i = 0; i < 1000 && !stopped(pid); ++i) {
            usleep(5000);
        }
        ASSERT_TRUE(stopped(pid)) << slurp(root_ / "err");
        kill(pid, SIGTERM);
        kill(pid, SIGCONT);
        // The log is drained, so that a write waiting for room goes on.
        std::string drained;
        int status = -1;
        for (int i = 0; i < 2000 && status < 0; ++i) {
            for (ssize_t got; (got = read(fifo, filler.data(), filler.size())) > 0;) {
                drained.append(filler.data(), static_cast<size_t>(got));
            }
            int raw = 0;
            if (waitpid(pid, &raw, WNOHANG) == pid) {
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            } else {
                usleep(5000);
            }
        }
        for (ssize_t got; (got = read(fifo, filler.data(), filler.size())) > 0;) {
            drained.append(filler.data(), static_cast<size_t>(got));
        }
        close(fifo);
        EXPECT_NE(status & 32, 0) << status;
        EXPECT_THAT(slurp(root_ / "err"), HasSubstr("processing canceled; index file deleted"));
        EXPECT_FALSE(fs::exists(d / "CLIENTS.INX"));
        std::string lines = drained.substr(drained.find_first_not_of('.'));
        bool discarded = lines.find("clients: discarded: ") != std::string::npos;
        EXPECT_EQ(discarded, std::string(choice) == "--remove-deleted") << lines;
        if (discarded) {
            EXPECT_TRUE(slurp(d / "CLIENTS.DTA") == data_);
            size_t last = lines.rfind('\n', lines.size() - 2) + 1;
            EXPECT_EQ(lines.rfind("clients: discarded: "), lines.rfind('\n', last - 2) + 1);
        }
        EXPECT_EQ(lines.rfind("clients: end: cancelled [run "),
                  lines.rfind('\n', lines.size() - 2) + 1);
        EXPECT_EQ(run(d, {"-y", choice, "clients"}).status, 1);
    }
}

// The change log is never one of the database's files, by whatever name: its lines would
// go into the database. The run is refused and nothing is written.
TEST_F(TbxmendCommandLine, TheLogIsNeverADatabaseFile) {
    fs::path d = dir("db");
    fs::create_symlink("CLIENTS.DTA", d / "data-link");
    fs::create_hard_link(d / "CLIENTS.INX", d / "index-link");
    for (const char* log :
         {"CLIENTS.DTA", "../db/CLIENTS.INX", "CLIENTS.HDR", "data-link", "index-link"}) {
        for (const char* mode : {"-n", "-y"}) {
            SCOPED_TRACE(std::string(log) + " " + mode);
            auto before = files_of(d);
            Result r = run(d, {mode, "--keep-deleted", "--log", (d / log).string(), "clients"});
            EXPECT_EQ(r.status, 8);
            EXPECT_THAT(r.err, HasSubstr("the change log is one of the database's files"));
            EXPECT_EQ(files_of(d), before);
        }
    }
    // The dialogue repairs as ever, without the log, and says so once it is done.
    fs::path other = dir("other");
    make(other);
    ASSERT_EQ(dialogue(other, "[13][13]1[324]N[13]").status, 0);
    fs::path with_log = dir("with-log");
    make(with_log);
    setenv("TBX_LOG", (with_log / "CLIENTS.INX").c_str(), 1);
    Result shown = dialogue(with_log, "[13][13]1[324]N[13]");
    unsetenv("TBX_LOG");
    EXPECT_EQ(shown.status, 0);
    EXPECT_THAT(shown.err, HasSubstr("TBX_LOG: the change log is one of the database's files"));
    EXPECT_EQ(files_of(with_log), files_of(other));
}

// A backup spelt in another case than the database still holds its number: the new one
// takes the next, and the spelling of the backups beside it.
TEST_F(TbxmendCommandLine, BackupsInAnotherCaseKeepTheirNumbers) {
    for (const char* choice : {"--remove-deleted", "--keep-deleted"}) {
        SCOPED_TRACE(choice);
        fs::path d = dir("lower");
        fs::remove_all(d);
        fs::create_directory(d);
        spit(d / "clients.hdr", header_);
        spit(d / "clients.dta", data_);
        spit(d / "clients.inx", "stale index");
        spit(d / "CLIENTS.DTA.~1~", "old data backup");
        spit(d / "CLIENTS.INX.~1~", "old index backup");
        Result r = run(d, {"-y", "--backup", choice, "clients"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(slurp(d / "CLIENTS.DTA.~2~") == data_);
        EXPECT_EQ(slurp(d / "CLIENTS.INX.~2~"), "stale index");
        EXPECT_EQ(slurp(d / "CLIENTS.DTA.~1~"), "old data backup");
        EXPECT_EQ(slurp(d / "CLIENTS.INX.~1~"), "old index backup");
        EXPECT_TRUE(fs::exists(d / "clients.inx"));
    }
}

// A scripted dialogue ends at a cancel signal as one in a terminal does: at a question, the
// hard cancel ends the run at once, though keys still wait on its standard input (each of
// them refused with a tone here, so reading them to their end would take minutes) or none
// has come yet.
TEST_F(TbxmendCommandLine, ASignalEndsAScriptedDialogue) {
    fs::path d = dir("db");
    const auto before = files_of(d);
    const std::string refused(3000, 'C');  // the path answer full, every further key refused
    struct Case {
        int signal;
        bool keys_waiting;  // the keys are a file read to its end; else a pipe that stays open
    } cases[] = {{SIGTERM, true}, {SIGINT, true}, {SIGHUP, true}, {SIGTERM, false}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.signal) + (c.keys_waiting ? " keys" : " pipe");
        int in = -1;
        int writer = -1;
        if (c.keys_waiting) {
            spit(root_ / "keys", "[13]" + refused);
            in = open((root_ / "keys").c_str(), O_RDONLY | O_CLOEXEC);
        } else {
            int p[2];
            ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
            in = p[0];
            writer = p[1];
            ASSERT_EQ(write(writer, "[13]", 4), 4);
        }
        fs::remove(root_ / "out");
        pid_t pid = start(d, {}, root_ / "out", root_ / "err", in);
        close(in);
        // The snapshot before the Enter: the run then waits at the path question.
        ASSERT_TRUE(wait_for_text(root_ / "out", c.keys_waiting ? "Which path?" : "Which drive"))
            << what;
        kill(pid, c.signal);
        EXPECT_EQ(wait_at_most(pid, 5000), 0) << what;
        if (writer >= 0) {
            close(writer);
        }
        EXPECT_EQ(files_of(d), before) << what;
    }
}

// A signal during a scripted repair cancels it (the index goes); a second one, at the prompt
// of the cancel screen, ends the run though keys still wait.
TEST_F(TbxmendCommandLine, ASignalCancelsAScriptedRepairThenEndsTheRun) {
    fs::path d = dir("db");
    spit(root_ / "keys", "[13][13]1[324][13]" + std::string(3000, 'C'));
    int in = open((root_ / "keys").c_str(), O_RDONLY | O_CLOEXEC);
    // Stopped at its first write of records, the run gets the signal there.
    pid_t pid = start(d, {}, root_ / "out", root_ / "err", in,
                      {std::string("LD_PRELOAD=") + TBX_BINARY_DIR + "/libtbxmend_fault_shim.so",
                       "TBX_FAULT=stop:CLIENTS.DTA:1"});
    close(in);
    for (int i = 0; i < 1000 && !stopped(pid); ++i) {
        usleep(10000);
    }
    ASSERT_TRUE(stopped(pid)) << slurp(root_ / "out");
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);
    ASSERT_TRUE(wait_for_text(root_ / "out", "TBXMEND processing canceled"))
        << slurp(root_ / "out");
    EXPECT_FALSE(fs::exists(d / "CLIENTS.INX"));
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_at_most(pid, 5000), 0) << slurp(root_ / "out");
    EXPECT_THAT(slurp(root_ / "err"), HasSubstr("processing canceled; index file deleted"));
}

// While a run works on a database, a second one is refused before it touches anything, in
// either front end; the first one then ends as if alone.
TEST_F(TbxmendCommandLine, OneRunAtATime) {
    fs::path d = dir("db");
    fs::path reference = dir("reference");
    make(reference);
    ASSERT_EQ(run(reference, {"-y", "--remove-deleted", "clients"}).status, 1);

    // The dialogue holds the lock while it asks its question.
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t shown = start(d, {}, root_ / "shown", root_ / "shown_err", p[0]);
    close(p[0]);
    std::string keys = "[13][13]1[324]";
    ASSERT_EQ(write(p[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    int probe = open((d / "CLIENTS.DTA").c_str(), O_RDONLY);
    for (int i = 0; i < 500 && flock(probe, LOCK_SH | LOCK_NB) == 0; ++i) {
        flock(probe, LOCK_UN);
        usleep(10000);
    }
    close(probe);
    auto before = files_of(d);
    for (const char* mode : {"-n", "-y"}) {
        Result refused = run(d, {mode, "--remove-deleted", "clients"});
        EXPECT_EQ(refused.status, 8);
        EXPECT_THAT(refused.err, HasSubstr("tbxmend: clients: in use by another tbxmend (pid " +
                                           std::to_string(shown) + ")"));
    }
    EXPECT_EQ(files_of(d), before);
    keys = "[13][13]";
    ASSERT_EQ(write(p[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(p[1]);
    EXPECT_EQ(wait_for(shown), 0);
    EXPECT_EQ(files_of(d), files_of(reference));

    // The dialogue refused: a notice, and the choice begins again.
    make(d);
    int held = open((d / "CLIENTS.DTA").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_SH), 0);
    Result refused = dialogue(d, "[13][13]1[324] [27]");
    close(held);
    EXPECT_THAT(refused.out, HasSubstr("Database in use."));
    EXPECT_THAT(refused.out, HasSubstr("Cannot run TBXMEND."));
    EXPECT_THAT(refused.out, HasSubstr("Which drive contains the database?"));
    EXPECT_EQ(slurp(d / "CLIENTS.DTA"), data_);

    // Two repairs started together: one repairs, the other finds it done or is refused.
    for (int round = 0; round < 5; ++round) {
        make(d);
        pid_t a = start(d, {"-y", "--remove-deleted", "clients"}, root_ / "a", root_ / "ae");
        pid_t b = start(d, {"-y", "--remove-deleted", "clients"}, root_ / "b", root_ / "be");
        int sa = wait_for(a);
        int sb = wait_for(b);
        std::pair<int, int> statuses = std::minmax(sa, sb);
        EXPECT_TRUE(statuses == std::make_pair(1, 8) || statuses == std::make_pair(0, 1))
            << sa << " " << sb;
        EXPECT_EQ(files_of(d), files_of(reference));
    }
}

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

// True when a byte of text could drive a terminal or break a line: a control byte other
// than the line feeds between lines, or (where names are escaped) any byte beyond ASCII.
bool unsafe(const std::string& text, bool ascii) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 32 && byte != '\n') || byte == 127 || (ascii && byte >= 128)) {
            return true;
        }
    }
    return false;
}

// A name is data wherever tbxmend writes it: an escape sequence, a carriage return or a line
// feed in a directory's name never reaches the terminal nor splits a line (so it cannot make
// a summary that says "clean"), and in JSON a name that is not UTF-8 is written as its bytes.
TEST_F(TbxmendCommandLine, NamesAreWrittenAsData) {
    struct Case {
        std::string dir;
        std::string json;  // how the JSON object begins
    };
    const Case cases[] = {
        {"\x1b]0;owned\x07\x1b[2J\r\nclients: 1 records, index matches: clean\n",
         "{\"database\":\"\\u001b]0;owned\\u0007\\u001b[2J\\u000d\\u000aclients: 1 records, "
         "index matches: clean\\u000a/clients\","},
        {"\xff\xfe", "{\"database\":{\"bytes\":\"//4vY2xpZW50cw==\"},"},
        {"\xc3\xbc", "{\"database\":\"\xc3\xbc/clients\","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.dir));
        make(root_ / c.dir);
        const std::string name = c.dir + "/clients";
        Result check = run(root_, {"-n", name});
        EXPECT_EQ(check.status, 4);
        EXPECT_FALSE(unsafe(check.out, true)) << check.out;
        std::vector<std::string> lines = lines_of(check.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_THAT(lines.back(), testing::EndsWith("index differs: damage found"));
        for (const std::string& line : lines) {
            EXPECT_THAT(line, testing::Not(testing::EndsWith(": clean")));
        }
        Result json = run(root_, {"-n", "--json", name});
        EXPECT_FALSE(unsafe(json.out, false)) << json.out;
        EXPECT_EQ(json.out.rfind(c.json, 0), 0u) << json.out;
        fs::path log = root_ / "fix.log";
        fs::remove(log);
        Result repair = run(root_, {"-y", "--keep-deleted", "--log", log.string(), name});
        EXPECT_EQ(repair.status, 1) << repair.err;
        EXPECT_EQ(lines_of(repair.out).size(), 1u) << repair.out;
        EXPECT_THAT(repair.out, HasSubstr("index rebuilt: repaired"));
        EXPECT_THAT(repair.out, testing::EndsWith("\n"));
        EXPECT_FALSE(unsafe(slurp(log), true)) << slurp(log);
        for (const std::string& line : lines_of(slurp(log))) {
            EXPECT_THAT(line, testing::EndsWith("]"));
        }
        Result missing = run(root_, {"-n", c.dir + "/nothing"});
        EXPECT_EQ(missing.status, 8);
        EXPECT_EQ(lines_of(missing.err).size(), 1u) << missing.err;
        EXPECT_FALSE(unsafe(missing.err, true)) << missing.err;
    }
}

// The log is opened as the program's other files are: a pipe that no process reads is
// refused at once, never waited for (by the command line and by the dialogue), and a link
// that another user planted is not followed to a file of someone else's.
TEST_F(TbxmendCommandLine, TheLogIsOpenedAsTheOtherFiles) {
    fs::path d = dir("db");
    fs::path fifo = root_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t pid = start(d, {"-n", "--log", fifo.string(), "clients"}, root_ / "out", root_ / "err");
    EXPECT_EQ(wait_at_most(pid, 5000), 8);
    EXPECT_THAT(slurp(root_ / "err"),
                HasSubstr("tbxmend: " + fifo.string() +
                          ": cannot open the log: a pipe that no process reads"));
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid = start(d, {}, root_ / "out", root_ / "err", p[0], {"TBX_LOG=" + fifo.string()});
    close(p[0]);
    std::string keys = "[13][13]1[324]N[13]";
    EXPECT_EQ(write(p[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(p[1]);
    EXPECT_EQ(wait_at_most(pid, 10000), 0);
    EXPECT_THAT(slurp(root_ / "err"),
                HasSubstr("tbxmend: TBX_LOG: cannot open the log: a pipe that no process reads"));
    // A link of the user's own is followed.
    make(d);
    spit(root_ / "target", "kept\n");
    fs::create_symlink(root_ / "target", root_ / "own");
    EXPECT_EQ(run(d, {"-n", "--log", (root_ / "own").string(), "clients"}).status, 4);
    EXPECT_THAT(slurp(root_ / "target"), HasSubstr(": end: damaged ["));
    if (geteuid() != 0) {
        return;  // only root can plant a link as another user
    }
    spit(root_ / "target", "kept\n");
    for (const char* planted : {"planted", "dangling"}) {
        fs::path link = root_ / planted;
        fs::create_symlink(root_ / (std::string(planted) == "planted" ? "target" : "created"),
                           link);
        ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
        Result r = run(d, {"-y", "--keep-deleted", "--log", link.string(), "clients"});
        EXPECT_EQ(r.status, 8) << planted;
        EXPECT_THAT(r.err, HasSubstr("cannot open the log: ")) << planted;
    }
    EXPECT_EQ(slurp(root_ / "target"), "kept\n");
    EXPECT_FALSE(fs::exists(root_ / "created"));
    EXPECT_EQ(slurp(d / "CLIENTS.DTA"), data_);
}

// "--json" is one object per database, on a line of its own: a check's changes are the
// "changes" of its object, the same changes the text listing shows.
TEST_F(TbxmendCommandLine, AJsonCheckIsOneObjectPerDatabase) {
    fs::path d = dir("db");
    size_t listed = lines_of(run(d, {"-n", "clients"}).out).size() - 1;
    Result r = run(d, {"-n", "--json", "clients", "nothing", "CLIENTS.DTA"});
    EXPECT_EQ(r.status, 12);
    std::vector<std::string> objects = lines_of(r.out);
    ASSERT_EQ(objects.size(), 3u) << r.out;
    for (size_t i : {0, 2}) {
        const std::string& o = objects[i];
        EXPECT_EQ(o.rfind("{\"database\":\"", 0), 0u) << o;
        EXPECT_THAT(o, testing::EndsWith("}"));
        EXPECT_THAT(o, HasSubstr(",\"mode\":\"check\",\"changes\":[{\"record\":3,\"offset\":"));
        size_t kinds = 0;
        for (size_t at = 0; (at = o.find("\"kind\":", at)) != std::string::npos; ++at) {
            ++kinds;
        }
        EXPECT_EQ(kinds, listed) << o;
        EXPECT_THAT(o, HasSubstr("],\"status\":\"damaged\","));
    }
    EXPECT_THAT(objects[1], HasSubstr("\"changes\":[],\"status\":\"error\""));
    EXPECT_THAT(objects[1], HasSubstr("\"problems\":[\"no-data-file\"]"));
    // -q silences text and progress, not the JSON a script asked for.
    std::string quiet = run(d, {"-n", "-q", "--json", "clients"}).out;
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), '\n'), 1) << quiet;
    EXPECT_THAT(quiet, HasSubstr("],\"status\":\"damaged\","));
}

// A notice of two sentences reads as one on the command line, and a file that cannot be
// opened is told why; the dialogue's notices stay as they are.
TEST_F(TbxmendCommandLine, MessagesReadAsSentencesAndSayWhy) {
    fs::path d = dir("db");
    spit(d / "BAD.HDR", "TBX;1,Bad\nF0\n-5\n");
    spit(d / "BAD.DTA", "x");
    fs::remove(d / "CLIENTS.INX");
    ASSERT_EQ(mkfifo((d / "CLIENTS.INX").c_str(), 0600), 0);
    Result bad = run(d, {"-n", "bad", "clients"});
    EXPECT_THAT(bad.err, HasSubstr("tbxmend: bad: Invalid HDR file: please investigate\n"));
    EXPECT_THAT(bad.err,
                HasSubstr("tbxmend: clients: Can't open clients.INX: not a regular file\n"));
    make(d);
    // The data file cannot be opened for writing.
    int user = -1;
    if (geteuid() == 0) {
        user = 65534;
        fs::permissions(root_, fs::perms(0755));
        fs::permissions(d, fs::perms(0755));
    } else {
        fs::permissions(d / "CLIENTS.DTA", fs::perms(0444));
    }
    Result refused = run(d, {"-y", "--keep-deleted", "clients"}, {}, user);
    EXPECT_EQ(refused.status, 8);
    EXPECT_THAT(refused.err,
                HasSubstr("tbxmend: clients: Can't open clients.DTA: Permission denied\n"));
    // The dialogue's notice names the file alone.
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t pid = start(d, {}, root_ / "out", root_ / "err", p[0], {}, user);
    close(p[0]);
    std::string keys = "[13][13]1[324]N[13]";
    EXPECT_EQ(write(p[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(p[1]);
    EXPECT_EQ(wait_for(pid), 3);
    std::string shown = slurp(root_ / "out");
    EXPECT_THAT(shown, HasSubstr("Can't open"));
    EXPECT_THAT(shown, testing::Not(HasSubstr("Permission denied")));
    EXPECT_EQ(slurp(d / "CLIENTS.DTA"), data_);
}

// The log stays true when a repair is killed at any change it makes to any file: the next
// run with the same log heads its own lines with "discarded" for the killed run exactly when
// the data file holds none of its changes, and else with "interrupted", never with nothing
// while the killed run's lines stand without their end line. Without a time of change old
// enough to tell by, only the killed run's new data file left behind says "discarded".
TEST_F(TbxmendCommandLine, TheLogStaysTrueAfterAKill) {
    struct Case {
        const char* choice;
        bool json;
        bool settled;  // the data file's time of change is well before the run
    } cases[] = {
        {"--remove-deleted", false, true},
        {"--remove-deleted", false, false},
        {"--keep-deleted", true, true},
    };
    const std::string shim =
        std::string("LD_PRELOAD=") + TBX_BINARY_DIR + "/libtbxmend_fault_shim.so";
    for (const Case& c : cases) {
        fs::path reference = dir("reference");
        make(reference);
        ASSERT_EQ(run(reference, {"-y", c.choice, "clients"}).status, 1);
        fs::path d = dir("db");
        make(d);
        fs::path count = root_ / "count";
        std::vector<std::string> args = {"-y", c.choice, "--log", (d / "fix.log").string()};
        if (c.json) {
            args.push_back("--json");
        }
        args.push_back("clients");
        ASSERT_EQ(
            run(d, args,
                {shim, "TBX_FAULT=count:" + d.string() + ":0", "TBX_FAULT_COUNT=" + count.string()})
                .status,
            1);
        int changes = std::atoi(slurp(count).c_str());
        ASSERT_GT(changes, 20);
        for (int k = 1; k <= changes; ++k) {
            std::string what = std::string(c.choice) + (c.json ? " json" : "") +
                               (c.settled ? "" : " unsettled") + ", killed at change " +
                               std::to_string(k);
            make(d);
            if (c.settled) {
                fs::last_write_time(d / "CLIENTS.DTA",
                                    fs::file_time_type::clock::now() - std::chrono::hours(1));
            }
            ASSERT_EQ(run(d, args, {shim, "TBX_FAULT=kill:" + d.string() + ":" + std::to_string(k)})
                          .status,
                      128 + SIGKILL)
                << what;
            bool untouched = slurp(d / "CLIENTS.DTA") == data_;
            bool stale = fs::exists(d / "CLIENTS.DTA.tbxmend-new");
            std::vector<std::string> killed = lines_of(slurp(d / "fix.log"));
            Result again = run(d, args);
            ASSERT_TRUE(again.status == 0 || again.status == 1) << what << again.err;
            std::map<std::string, std::string> left = files_of(d, "fix.log");
            EXPECT_TRUE(left == files_of(reference)) << what;
            std::vector<std::string> log = lines_of(slurp(d / "fix.log"));
            ASSERT_GE(log.size(), killed.size());
            std::vector<std::string> rerun(log.begin() + static_cast<long>(killed.size()),
                                           log.end());
            auto has = [&](const std::vector<std::string>& lines, const std::string& text) {
                return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                    return l.find(text) != std::string::npos;
                });
            };
            std::string end = c.json ? "\"kind\":\"end\"" : ": end: ";
            bool open = !killed.empty() && !has(killed, end);
            std::string word;
            for (const char* w : {"discarded", "interrupted"}) {
                if (has(rerun, c.json ? "\"kind\":\"" + std::string(w) + "\",\"of_run\":\""
                                      : ": " + std::string(w) + ": run ")) {
                    word = w;
                }
            }
            if (!open) {
                EXPECT_EQ(word, "") << what;
                continue;
            }
            ASSERT_FALSE(rerun.empty()) << what;
            ASSERT_GE(rerun.size(), 2u) << what;
            EXPECT_THAT(rerun[1], HasSubstr(word)) << what << ": the head of the rerun's lines";
            if (!untouched) {
                EXPECT_EQ(word, "interrupted") << what;
            } else if (c.settled || stale) {
                EXPECT_EQ(word, "discarded") << what;
            } else {
                EXPECT_NE(word, "") << what;
            }
        }
    }
}

}  // namespace
