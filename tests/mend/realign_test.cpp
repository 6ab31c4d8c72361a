// Shifted records put back in step: a damage generator over four record shapes, each repair
// scored against the repair of the undamaged original, and the traps in which nothing moved.
#include "mend/realign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dbfiles/records.h"
#include "mend/record_rules.h"
#include "mend/run.h"
#include "platform/dos_files.h"
#include "platform/faults.h"
#include "tests/mend/recording_reporter.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr int RECORDS = 600;                // records of every database, the end marker behind them
constexpr int SECTOR = 512;                 // a cluster lost or cross-linked
const int SHAPES[] = {36, 120, 700, 4000};  // record lengths

// A database: its records in step, each ending in its carriage return.
struct Original {
    int length;
    std::vector<std::string> records;
    std::string data() const {
        std::string bytes;
        for (const std::string& r : records) {
            bytes += r;
        }
        std::string marker = records.back();
        marker[0] = END_MARK;
        return bytes + marker;
    }
};

Original make_original(int length, std::mt19937& rng) {
    Original o{length, {}};
    std::uniform_int_distribution<int> printable(' ', '~');
    for (int k = 0; k < RECORDS; ++k) {
        std::string r(static_cast<size_t>(length), ' ');
        for (char& c : r) {
            c = static_cast<char>(printable(rng));
        }
        if (r[0] == END_MARK || r[0] == DELETED_MARK) {
            r[0] = 'A';
        }
        r[static_cast<size_t>(length) - 1] = RECORD_END;
        o.records.push_back(r);
    }
    return o;
}

// Damage done to the data bytes: touched gets the records (of the original) whose bytes it
// changed; it returns the number of places, or -1 for a line end converted all through.
struct Damage {
    const char* name;
    std::function<int(std::string&, int length, std::mt19937&, std::vector<int>& touched)> apply;
};

void touch_range(std::vector<int>& touched, long from, long to, int length) {
    for (long k = from / length; k <= (to - 1) / length && k < RECORDS; ++k) {
        touched.push_back(static_cast<int>(k));
    }
}

long middle_offset(int length, std::mt19937& rng, double from, double to) {
    std::uniform_real_distribution<double> at(from, to);
    return static_cast<long>(at(rng) * RECORDS * length);
}

int lose(std::string& data, long at, long count, int length, std::vector<int>& touched) {
    data.erase(static_cast<size_t>(at), static_cast<size_t>(count));
    touch_range(touched, at, at + count, length);
    return 1;
}

int put_in(std::string& data, long at, const std::string& bytes, int length,
           std::vector<int>& touched) {
    data.insert(static_cast<size_t>(at), bytes);
    touch_range(touched, at, at + 1, length);
    if (at % length == 0 && at > 0) {
        touched.push_back(static_cast<int>(at / length) - 1);
    }
    return 1;
}

std::string replace_all(const std::string& data, const std::string& from, const std::string& to) {
    std::string out;
    for (char c : data) {
        out += std::string(1, c) == from ? to : std::string(1, c);
    }
    return out;
}

// Another file's bytes: lines of text, each ending in CR LF.
std::string foreign_block(std::mt19937& rng) {
    std::string block;
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> line(8, 70);
    while (block.size() < SECTOR) {
        int n = line(rng);
        for (int i = 0; i < n; ++i) {
            block += static_cast<char>(letter(rng));
        }
        block += "\r\n";
    }
    block.resize(SECTOR);
    return block;
}

const Damage DAMAGES[] = {
    {"one byte lost in the middle",
     [](std::string& d, int length, std::mt19937& rng, std::vector<int>& t) {
         return lose(d, middle_offset(length, rng, 0.4, 0.6), 1, length, t);
     }},
    {"1-7 bytes lost at three places",
     [](std::string& d, int length, std::mt19937& rng, std::vector<int>& t) {
         std::uniform_int_distribution<int> count(1, 7);
         // From the back, so that each offset is one of the original.
         lose(d, middle_offset(length, rng, 0.7, 0.9), count(rng), length, t);
         lose(d, middle_offset(length, rng, 0.4, 0.6), count(rng), length, t);
         return lose(d, middle_offset(length, rng, 0.1, 0.3), count(rng), length, t) * 3;
     }},
    {"three bytes put in",
     [](std::string& d, int length, std::mt19937& rng, std::vector<int>& t) {
         return put_in(d, middle_offset(length, rng, 0.3, 0.7), "xyz", length, t);
     }},
    {"records lost (2.5 records of bytes)",
     [](std::string& d, int length, std::mt19937& rng, std::vector<int>& t) {
         return lose(d, middle_offset(length, rng, 0.3, 0.7), length * 5 / 2, length, t);
     }},
    {"a 512-byte sector lost",
     [](std::string& d, int length, std::mt19937& rng, std::vector<int>& t) {
         long at = middle_offset(length, rng, 0.3, 0.7) / SECTOR * SECTOR;
         return lose(d, at, SECTOR, length, t);
     }},
    {"512 bytes of another file inside",
     [](std::string& d, int length, std::mt19937& rng, std::vector<int>& t) {
         long at = middle_offset(length, rng, 0.3, 0.7) / SECTOR * SECTOR;
         return put_in(d, at, foreign_block(rng), length, t);
     }},
    {"every CR turned into CR LF",
     [](std::string& d, int, std::mt19937&, std::vector<int>&) {
         d = replace_all(d, "\r", "\r\n");
         return -1;
     }},
    {"every CR turned into CR NUL",
     [](std::string& d, int, std::mt19937&, std::vector<int>&) {
         d = replace_all(d, "\r", std::string("\r\0", 2));
         return -1;
     }},
    {"every CR stripped",
     [](std::string& d, int, std::mt19937&, std::vector<int>&) {
         d = replace_all(d, "\r", "");
         return -1;
     }},
    {"every CR turned into LF",
     [](std::string& d, int, std::mt19937&, std::vector<int>&) {
         d = replace_all(d, "\r", "\n");
         return 0;
     }},
};

// Damage in which nothing moved: the repair must leave exactly what it leaves today, each
// record at its place repaired by the record rules.
const Damage TRAPS[] = {
    {"a sector of zeros",
     [](std::string& d, int length, std::mt19937& rng, std::vector<int>&) {
         long at = middle_offset(length, rng, 0.3, 0.7) / SECTOR * SECTOR;
         std::fill_n(d.begin() + at, SECTOR, '\0');
         return 0;
     }},
    {"a stray CR inside a record",
     [](std::string& d, int length, std::mt19937& rng, std::vector<int>&) {
         long at = middle_offset(length, rng, 0.3, 0.7);
         d[static_cast<size_t>(at / length * length + length / 2)] = RECORD_END;
         return 0;
     }},
    {"a stray CR in a record without its own",
     [](std::string& d, int length, std::mt19937& rng, std::vector<int>&) {
         long at = middle_offset(length, rng, 0.3, 0.7) / length * length;
         d[static_cast<size_t>(at + length / 3)] = RECORD_END;
         d[static_cast<size_t>(at + length - 1)] = 'Z';
         return 0;
     }},
    {"a CR one byte early, the rest in step",
     [](std::string& d, int length, std::mt19937& rng, std::vector<int>&) {
         long at = middle_offset(length, rng, 0.3, 0.7) / length * length;
         d[static_cast<size_t>(at + length - 2)] = RECORD_END;
         d[static_cast<size_t>(at + length - 1)] = 'Z';
         return 0;
     }},
    {"control bytes and lost CRs in a row",
     [](std::string& d, int length, std::mt19937& rng, std::vector<int>&) {
         long at = middle_offset(length, rng, 0.3, 0.7) / length * length;
         for (int k = 0; k < 6; ++k) {
             d[static_cast<size_t>(at + static_cast<long>(k) * length + length - 1)] = '\n';
             d[static_cast<size_t>(at + static_cast<long>(k) * length + 1)] = '\x01';
         }
         return 0;
     }},
    {"a sector of zeros at the end",
     [](std::string& d, int, std::mt19937&, std::vector<int>&) {
         std::fill(d.end() - SECTOR, d.end(), '\0');
         return 0;
     }},
};

// What the repair of a record-aligned file leaves: each record at its place repaired, then
// the end marker.
std::string repaired_in_step(const std::string& data, int length) {
    std::string out;
    long whole = static_cast<long>(data.size()) / length;
    for (long k = 0; k < whole; ++k) {
        std::string r = data.substr(static_cast<size_t>(k * length), static_cast<size_t>(length));
        if (k == whole - 1 && r[0] == END_MARK) {
            break;
        }
        repair_record(r.data(), length);
        out += r;
    }
    std::string marker = out.substr(out.size() - static_cast<size_t>(length));
    marker[0] = END_MARK;
    marker.back() = RECORD_END;
    return out + marker;
}

class Realign : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        reset_dos_files();
        reset_records();
        reset_faults();
    }
    void TearDown() override {
        reset_faults();
        ScratchDir::TearDown();
    }
    // A repair (or a check) of data with records of length characters in three fields.
    // Returns the data file as the run left it; the run's findings in findings.
    std::string repair(const std::string& data, int length, bool check,
                       RunOutcome* outcome = nullptr, bool linked = false,
                       bool remove_deleted = false) {
        spit(path("D.DTA"), data);
        std::filesystem::remove(path("D.LNK"));
        if (linked) {
            std::filesystem::create_hard_link(path("D.DTA"), path("D.LNK"));
        }
        DatabaseHeader header{};
        header.field_count = 3;
        int rest = length - 1;
        for (int i = 0; i < 3; ++i) {
            int size = i < 2 ? rest / 3 : rest - 2 * (rest / 3);
            header.fields[i].offset = static_cast<uint16_t>(i * (rest / 3));
            header.fields[i].length = static_cast<int16_t>(size);
        }
        header.record_length = length;
        header.index_entry_length = 2 * 3 + 2;
        reporter = RecordingReporter{};
        ScopedRun scoped;
        RepairRun& run = scoped.run;
        EXPECT_TRUE(open_run_buffers(run, header));
        std::snprintf(run.files.data_name, sizeof run.files.data_name, "%s", dos("D.DTA").c_str());
        std::snprintf(run.files.index_name, sizeof run.files.index_name, "%s",
                      dos("D.INX").c_str());
        run.options.check_only = check;
        run.options.remove_deleted = remove_deleted;
        run.reporter = &reporter;
        RunOutcome result = run_passes(run);
        if (outcome != nullptr) {
            *outcome = result;
        }
        findings = run.findings;
        close_run_files(run);
        return slurp(path("D.DTA"));
    }
    RecordingReporter reporter;
    RunFindings findings;
};

// Untouched records of the original found in the output, in order; extra: output records
// that are no record of the original.
struct Score {
    long untouched = 0;
    long kept = 0;
    long extra = 0;
};

Score score(const Original& o, const std::vector<int>& touched, const std::string& out) {
    std::vector<bool> hit(RECORDS, false);
    for (int k : touched) {
        hit[static_cast<size_t>(k)] = true;
    }
    std::map<std::string, int> place;
    for (int k = 0; k < RECORDS; ++k) {
        place[o.records[static_cast<size_t>(k)]] = k;
    }
    Score s;
    for (int k = 0; k < RECORDS; ++k) {
        s.untouched += hit[static_cast<size_t>(k)] ? 0 : 1;
    }
    int last = -1;
    long records = static_cast<long>(out.size()) / o.length - 1;  // the end marker last
    for (long k = 0; k < records; ++k) {
        auto found = place.find(
            out.substr(static_cast<size_t>(k * o.length), static_cast<size_t>(o.length)));
        if (found == place.end()) {
            ++s.extra;
        } else if (found->second > last) {
            last = found->second;
            s.kept += hit[static_cast<size_t>(last)] ? 0 : 1;
        }
    }
    return s;
}

TEST_F(Realign, KeepsTheUntouchedRecordsOfEveryKindOfDamage) {
    constexpr int SEEDS = 3;
    std::printf("%-40s %10s %8s %8s\n", "damage", "kept", "extra", "places");
    for (const Damage& damage : DAMAGES) {
        Score total;
        long places = 0;
        for (int length : SHAPES) {
            for (int seed = 0; seed < SEEDS; ++seed) {
                std::mt19937 rng(static_cast<unsigned>(seed * 7919 + length));
                Original o = make_original(length, rng);
                std::string data = o.data();
                std::vector<int> touched;
                int expected = damage.apply(data, length, rng, touched);
                std::string out = repair(data, length, false);
                uint32_t realigned = findings.realigned;
                Score s = score(o, touched, out);
                total.untouched += s.untouched;
                total.kept += s.kept;
                total.extra += s.extra;
                places += realigned;
                repair(data, length, true);
                EXPECT_EQ(findings.realigned, realigned)
                    << damage.name << " length " << length << ": the check predicts the repair";
                // Each place of the damage found once, a conversion once.
                if (expected != 0) {
                    EXPECT_EQ(realigned, expected < 0 ? 1U : static_cast<uint32_t>(expected))
                        << damage.name << " length " << length << " seed " << seed;
                }
                // At most one damaged record a place, beside the records of a foreign block.
                long foreign = std::string(damage.name).find("another file") != std::string::npos
                                   ? SECTOR / (length - 1) + 1
                                   : 0;
                EXPECT_LE(s.extra, static_cast<long>(realigned) + foreign + 1)
                    << damage.name << " length " << length << " seed " << seed;
            }
        }
        double kept =
            100.0 * static_cast<double>(total.kept) / static_cast<double>(total.untouched);
        std::printf("%-40s %9.2f%% %8ld %8ld\n", damage.name, kept, total.extra, places);
        EXPECT_GE(kept, 99.9) << damage.name;
    }
}

TEST_F(Realign, LeavesTodaysFilesWhereNothingMoved) {
    for (const Damage& trap : TRAPS) {
        for (int length : SHAPES) {
            std::mt19937 rng(static_cast<unsigned>(length));
            Original o = make_original(length, rng);
            std::string data = o.data();
            std::vector<int> touched;
            trap.apply(data, length, rng, touched);
            std::string out = repair(data, length, false);
            EXPECT_EQ(findings.realigned, 0U) << trap.name << " length " << length;
            EXPECT_EQ(out, repaired_in_step(data, length)) << trap.name << " length " << length;
        }
    }
}

// A place is one line of its own, with the offsets the records behind it stood at and stand
// at; the padded record keeps what is left of it, blank-padded before its carriage return.
TEST_F(Realign, ReportsThePlaceAndPadsTheRecordThatLostBytes) {
    constexpr int LENGTH = 36;
    std::mt19937 rng(1);
    Original o = make_original(LENGTH, rng);
    std::string data = o.data();
    data.erase(300 * LENGTH + 7, 1);
    std::string out = repair(data, LENGTH, false);
    ASSERT_EQ(findings.realigned, 1U);
    ASSERT_EQ(reporter.findings.front(), "realign 300 10800");
    std::string padded = o.records[300];
    padded.erase(7, 1);
    padded.insert(LENGTH - 2, " ");
    EXPECT_EQ(out.substr(300 * LENGTH, LENGTH), padded);
    EXPECT_EQ(out.substr(301 * LENGTH, LENGTH), o.records[301]);
    EXPECT_EQ(out.size(), o.data().size());
}

// Bytes of another file are kept as records of their own, never dropped.
TEST_F(Realign, KeepsForeignBytesAsRecords) {
    constexpr int LENGTH = 36;
    std::mt19937 rng(2);
    Original o = make_original(LENGTH, rng);
    std::string data = o.data();
    data.insert(100 * LENGTH, "0123456789");
    std::string out = repair(data, LENGTH, false);
    EXPECT_EQ(findings.realigned, 1U);
    EXPECT_NE(out.find("0123456789"), std::string::npos);
    EXPECT_EQ(out.substr(0, 100 * LENGTH), o.data().substr(0, 100 * LENGTH));
}

// Without a new data file beside it (a second link of the data file) a shifted file is
// refused before anything is written.
TEST_F(Realign, RefusesWithoutANewFileAndChangesNothing) {
    constexpr int LENGTH = 36;
    std::mt19937 rng(3);
    Original o = make_original(LENGTH, rng);
    std::string data = o.data();
    data.erase(200 * LENGTH + 3, 2);
    data[10 * LENGTH + 4] = '\x01';  // a repair in front of the place
    RunOutcome outcome{};
    std::string out = repair(data, LENGTH, false, &outcome, true);
    EXPECT_EQ(outcome, RunOutcome::Failed);
    EXPECT_EQ(out, data);
    EXPECT_NE(reporter.failure_text().find("Shifted records found"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path("D.INX")));
}

// Shifts that add up to whole records leave the size as it was, yet are refused just the
// same before the first change: no repair in place in front of the place, no journal step.
TEST_F(Realign, RefusesCompensatingShiftsBeforeAnyChange) {
    constexpr int LENGTH = 36;
    struct Case {
        const char* name;
        std::function<void(std::string&)> shift;
    };
    const Case cases[] = {
        {"3 bytes lost, 3 put in",
         [](std::string& d) {
             d.insert(400 * LENGTH + 9, "xyz");
             d.erase(200 * LENGTH + 3, 3);
         }},
        {"10 and 26 bytes lost",
         [](std::string& d) {
             d.erase(400 * LENGTH + 20, 26);
             d.erase(200 * LENGTH + 3, 10);
         }},
        {"a 512-byte sector lost, 8 bytes put in",
         [](std::string& d) {
             d.insert(400 * LENGTH + 9, std::string(8, 'q'));
             d.erase(200 * LENGTH + 3, SECTOR);
         }},
    };
    for (const Case& c : cases) {
        for (bool remove_deleted : {false, true}) {
            std::mt19937 rng(4);
            Original o = make_original(LENGTH, rng);
            std::string data = o.data();
            data[10 * LENGTH + 4] = '\x01';    // a repair in front of the place
            data[50 * LENGTH] = DELETED_MARK;  // a record to remove in front of it
            c.shift(data);
            ASSERT_EQ(data.size() % LENGTH, 0U) << c.name;
            RunOutcome outcome{};
            std::string out = repair(data, LENGTH, false, &outcome, true, remove_deleted);
            std::string what = std::string(c.name) + (remove_deleted ? ", removing" : ", keeping");
            EXPECT_EQ(outcome, RunOutcome::Failed) << what;
            EXPECT_TRUE(out == data) << what << ": the data file changed";
            EXPECT_NE(reporter.failure_text().find("Shifted records found"), std::string::npos)
                << what;
            std::vector<std::string> files;
            for (const auto& entry : std::filesystem::directory_iterator(path("."))) {
                files.push_back(entry.path().filename().string());
            }
            std::sort(files.begin(), files.end());
            EXPECT_EQ(files, (std::vector<std::string>{"D.DTA", "D.LNK"})) << what;
        }
    }
}

}  // namespace
