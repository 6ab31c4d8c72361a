// Lookups in fixture databases written into a scratch directory.
#include "calc/lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "dbfiles/database.h"
#include "input/keys.h"
#include "input/library.h"
#include "platform/dos_files.h"
#include "platform/faults.h"
#include "platform/pc.h"
#include "tests/support/scratch_dir.h"

namespace {

struct Field {
    std::string name;
    int length;
};

enum class Order { Physical, SortedByKey };

class LookupTest : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        reset_lookup();
        reset_database();
        reset_library();
        reset_pc();
        // The database being worked on lives in the scratch directory.
        std::snprintf(base_name, sizeof base_name, "%s", dos("CURRENT").c_str());
        clients = {{"NAME", 10}, {"PHONE", 10}, {"CODE", 1}};
    }
    void TearDown() override {
        reset_lookup();
        reset_database();
        ScratchDir::TearDown();
    }

    static std::string record(const std::vector<Field>& fields,
                              const std::vector<std::string>& values) {
        std::string r;
        for (size_t i = 0; i < fields.size(); ++i) {
            std::string v = i < values.size() ? values[i] : "";
            v.resize(static_cast<size_t>(fields[i].length), ' ');
            r += v;
        }
        return r + "\r";
    }

    static std::string header(const std::vector<Field>& fields, const std::string& first_line) {
        std::string h = first_line;
        for (const Field& f : fields) {
            h += f.name + "\r\n" + std::to_string(f.length) + ",3,14\r\n";
        }
        return h + "|screen\r\n";
    }

    // Writes name.hdr, name.dta (records and the end record) and name.inx (entries in the
    // order asked for, then the end entry).
    void write_database(const std::string& name, const std::vector<Field>& fields,
                        const std::vector<std::vector<std::string>>& rows, Order order,
                        int key_field = 0, const std::string& first_line = "TBX,Test\r\n") {
        write_file(name + ".hdr", header(fields, first_line));
        std::vector<std::string> records;
        std::string data;
        for (const auto& row : rows) {
            records.push_back(record(fields, row));
            data += records.back();
        }
        std::string end_record = record(fields, {"\\"});
        write_file(name + ".dta", data + end_record);

        std::vector<size_t> entries(records.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i] = i;
        }
        size_t key_offset = 0;
        for (int i = 0; i < key_field; ++i) {
            key_offset += static_cast<size_t>(fields[static_cast<size_t>(i)].length);
        }
        if (order == Order::SortedByKey) {
            auto prefix = [&](size_t r) {
                std::string p = records[r].substr(key_offset, 2);
                for (char& c : p) {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                return p;
            };
            std::stable_sort(entries.begin(), entries.end(),
                             [&](size_t a, size_t b) { return prefix(a) < prefix(b); });
        }
        std::string index;
        for (size_t r : entries) {
            index += entry(fields, records[r], static_cast<unsigned>(r + 1));
        }
        std::string end = std::string("\\(\xff)");
        end.resize(2 * fields.size() + 2, ' ');
        write_file(name + ".inx", index + end);
    }

    static std::string entry(const std::vector<Field>& fields, const std::string& rec,
                             unsigned number) {
        std::string e;
        size_t offset = 0;
        for (const Field& f : fields) {
            e += rec.substr(offset, 2);
            offset += static_cast<size_t>(f.length);
        }
        e += static_cast<char>(number & 0xFF);
        e += static_cast<char>(number >> 8);
        return e;
    }

    static std::string lookup(const std::string& argument) {
        char result[LOOKUP_RESULT_SIZE];
        lookup_value(argument.c_str(), result);
        return result;
    }

    void write_clients(Order order) {
        write_database("clients", clients,
                       {{"Jones", "555-0001", "A"},
                        {"smith", "555-12", "B"},
                        {"Brown", "555-0003", "C"},
                        {"Adams", "555-0004", "D"}},
                       order);
    }

    std::vector<Field> clients;
};

TEST_F(LookupTest, FindsTheAnswerFieldWithItsBlanks) {
    write_clients(Order::Physical);
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAME,PHONE"), "555-12    ");
    EXPECT_EQ(lookup("@ Jones , clients , name , code "), "A");
    EXPECT_EQ(lookup("@Nobody,CLIENTS,NAME,PHONE"), "?NOT FOUND");
    EXPECT_EQ(lookup("Adams,CLIENTS,NA,PH"), "555-0004  ");  // field names as prefixes
}

TEST_F(LookupTest, CacheIsReadAgainOnlyWhenANameChanges) {
    write_clients(Order::Physical);
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAME,PHONE"), "555-12    ");
    EXPECT_EQ(lookup_stats.header_reads, 1);
    EXPECT_EQ(lookup("@Brown,clients,name,phone"), "555-0003  ");  // names without case
    EXPECT_EQ(lookup_stats.header_reads, 1);
    EXPECT_EQ(lookup("@Brown,CLIENTS,NAME,CODE"), "C");
    EXPECT_EQ(lookup_stats.header_reads, 2);
    EXPECT_EQ(lookup("@Nobody,CLIENTS,NAME,CODE"), "?NOT FOUND");  // keeps the cache
    EXPECT_EQ(lookup("@Brown,CLIENTS,NAME,CODE"), "C");
    EXPECT_EQ(lookup_stats.header_reads, 2);
}

TEST_F(LookupTest, FailureCodes) {
    write_clients(Order::Physical);
    EXPECT_EQ(lookup("@Smith,NOSUCH,NAME,PHONE"), "?BAD DB ID");
    EXPECT_EQ(lookup("@Smith,CLIENTS,CITY,PHONE"), "?BAD DBKEY");
    EXPECT_EQ(lookup("@Smith,CLIENTS,CITY,PHONE"), "?BAD DBKEY");  // read again, same answer
    EXPECT_EQ(lookup_stats.header_reads, 2);
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAME,CITY"), "?BAD ANSKEY");
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAMES,PHONE"), "?BAD DBKEY");  // longer than any name
    EXPECT_EQ(lookup("@[WHO,CLIENTS,NAME,PHONE"), "?BAD [KEY1");
    // No database name: not the directory joined with nothing (here SUB.hdr beside SUB).
    std::filesystem::create_directory(path("sub"));
    write_file("sub.hdr", header(clients, ""));
    std::snprintf(base_name, sizeof base_name, "%s", dos("SUB\\CURRENT").c_str());
    EXPECT_EQ(lookup("@Smith,,NAME,PHONE"), "?BAD DB ID");
    std::snprintf(base_name, sizeof base_name, "%s", dos("CURRENT").c_str());

    write_file("nofields.hdr", "TBX,Nothing\r\n|screen\r\n");
    EXPECT_EQ(lookup("@Smith,NOFIELDS,NAME,PHONE"), "?BAD DB");
    write_file("zero.hdr", "NAME\r\n0\r\n");
    EXPECT_EQ(lookup("@Smith,ZERO,NAME,NAME"), "?BAD DB");

    write_file("noindex.hdr", header(clients, ""));
    write_file("noindex.dta", record(clients, {"smith", "1"}));
    EXPECT_EQ(lookup("@Smith,NOINDEX,NAME,PHONE"), "?BAD INX");
    long reads = lookup_stats.header_reads;
    EXPECT_EQ(lookup("@Smith,NOINDEX,NAME,PHONE"), "?BAD INX");
    EXPECT_EQ(lookup_stats.header_reads, reads + 1);  // the failure emptied the cache

    write_file("nodata.hdr", header(clients, ""));
    write_file("nodata.inx", entry(clients, record(clients, {"smith"}), 1));
    EXPECT_EQ(lookup("@Smith,NODATA,NAME,PHONE"), "?BAD DTA");
}

TEST_F(LookupTest, DatabaseNamesWithADirectoryAreUsedAsTheyStand) {
    std::filesystem::create_directory(path("other"));
    write_database("other/clients", clients, {{"Smith", "999"}}, Order::Physical);
    write_clients(Order::Physical);
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAME,PHONE"), "555-12    ");
    EXPECT_EQ(lookup("@Smith," + dos("OTHER\\CLIENTS") + ",NAME,PHONE"), "999       ");
    EXPECT_EQ(lookup("@Smith,other/clients,NAME,PHONE"), "999       ");

    // With no database chosen yet, a bare name is looked for in the current directory.
    base_name[0] = 0;
    std::filesystem::current_path(path("other"));
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAME,PHONE"), "999       ");
}

// The files are opened by the Unix paths their names were mapped to; a data file renamed over
// the old one, as a repair replaces it, is read fresh, and a file whose path no longer opens
// is found by its name again.
TEST_F(LookupTest, MappedPathsNeverServeAReplacedFile) {
    write_clients(Order::Physical);
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAME,PHONE"), "555-12    ");
    EXPECT_EQ(lookup_stats.name_maps, 2);
    EXPECT_EQ(lookup("@Jones,CLIENTS,NAME,PHONE"), "555-0001  ");
    EXPECT_EQ(lookup_stats.name_maps, 2);

    std::string data = read_file("clients.dta");
    data.replace(data.find("555-12"), 6, "777-99");
    write_file("clients.dta.new", data);
    std::filesystem::rename(path("clients.dta.new"), path("clients.dta"));
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAME,PHONE"), "777-99    ");
    EXPECT_EQ(lookup_stats.name_maps, 2);

    std::filesystem::rename(path("clients.dta"), path("CLIENTS.DTA"));
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAME,PHONE"), "777-99    ");
    EXPECT_EQ(lookup_stats.name_maps, 3);

    forget_lookup_paths();  // as when the calculator closes
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAME,PHONE"), "777-99    ");
    EXPECT_EQ(lookup_stats.name_maps, 5);
}

// Every read goes through the file operation gate, so a failing read is seen.
TEST_F(LookupTest, AFailedReadGivesTheFilesCode) {
    write_clients(Order::Physical);
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAME,PHONE"), "555-12    ");
    arm_fault(FaultOp::Read, 1, EIO);
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAME,PHONE"), "?BAD INX");
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAME,PHONE"), "555-12    ");  // reads the header again
    arm_fault(FaultOp::Read, 0, 0);
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAME,PHONE"), "555-12    ");
    arm_fault(FaultOp::Read, fault_op_count(FaultOp::Read), EIO);  // the answer's read
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAME,PHONE"), "?BAD DTA");
    reset_faults();
}

TEST_F(LookupTest, SortedAndPhysicalIndexesBothFindTheKey) {
    std::vector<std::vector<std::string>> rows;
    for (char a = 'Z'; a >= 'A'; --a) {
        for (char b = 'a'; b <= 'z'; b += 5) {
            rows.push_back({std::string{a, b} + "-key", std::string{b, a}});
        }
    }
    write_database("sorted", clients, rows, Order::SortedByKey);
    write_database("physical", clients, rows, Order::Physical);
    for (const char* name : {"SORTED", "PHYSICAL"}) {
        SCOPED_TRACE(name);
        for (const char* key : {"Zf-key", "ak-key", "MZ-KEY", "Ba-key"}) {
            std::string expected = std::string{static_cast<char>(std::tolower(key[1])),
                                               static_cast<char>(std::toupper(key[0]))};
            expected.resize(10, ' ');
            EXPECT_EQ(lookup(std::string("@") + key + "," + name + ",NAME,PHONE"), expected) << key;
        }
        EXPECT_EQ(lookup(std::string("@Zf-kex,") + name + ",NAME,PHONE"), "?NOT FOUND");
        EXPECT_EQ(lookup(std::string("@!!,") + name + ",NAME,PHONE"), "?NOT FOUND");
        EXPECT_EQ(lookup(std::string("@~~,") + name + ",NAME,PHONE"), "?NOT FOUND");
    }
    // The halving search on the sorted index looks at few entries.
    lookup_stats = LookupStats{};
    EXPECT_EQ(lookup("@MZ-key,SORTED,NAME,PHONE"), "zM        ");
    EXPECT_LE(lookup_stats.entries_read, 9);
}

TEST_F(LookupTest, OneCharacterKeysAreFoundByTheSearchFromTheStart) {
    write_clients(Order::SortedByKey);
    // Indexed by CODE (one character): sorted by its character.
    write_database("bycode", clients,
                   {{"Adams", "1", "A"}, {"Brown", "2", "B"}, {"smith", "3", "C"}},
                   Order::SortedByKey, 2);
    EXPECT_EQ(lookup("@B,BYCODE,CODE,PHONE"), "2         ");
    EXPECT_EQ(lookup("@c,BYCODE,CODE,NAME"), "smith     ");
}

TEST_F(LookupTest, DeletedRecordsAreNeverFound) {
    // Sorted by NAME; the middle entry is a deleted record, which the halving search meets
    // first and hands over to the search from the start.
    write_database(
        "deleted", clients,
        {{"Adams", "1"}, {"Brown", "2"}, {"/Carter", "3"}, {"Davis", "4"}, {"Evans", "5"}},
        Order::Physical);
    EXPECT_EQ(lookup("@Evans,DELETED,NAME,PHONE"), "5         ");
    EXPECT_EQ(lookup("@/Carter,DELETED,NAME,PHONE"), "?NOT FOUND");
    // A deleted record whose key is in another field.
    write_database("bycode", clients, {{"/Old", "1", "X"}, {"New", "2", "Y"}}, Order::Physical);
    EXPECT_EQ(lookup("@X,BYCODE,CODE,PHONE"), "?NOT FOUND");
    EXPECT_EQ(lookup("@Y,BYCODE,CODE,PHONE"), "2         ");
}

TEST_F(LookupTest, HeaderReading) {
    // Without an identification line the first name line is a field, even one beginning T.
    std::vector<Field> town = {{"TOWN", 8}, {"ZIP", 5}};
    write_database("towns", town, {{"Dover", "19901"}}, Order::Physical, 0, "");
    EXPECT_EQ(lookup("@Dover,TOWNS,TOWN,ZIP"), "19901");

    // 71 definitions: the first 70 are read.
    std::vector<Field> many;
    for (int i = 1; i <= 71; ++i) {
        many.push_back({"F" + std::to_string(i), 2});
    }
    std::vector<std::string> row;
    for (int i = 1; i <= 71; ++i) {
        row.push_back(std::to_string(i % 100));
    }
    write_database("many", many, {row}, Order::Physical);
    // Entries as the lookup sees them: 70 fields.
    std::vector<Field> seventy(many.begin(), many.begin() + 70);
    write_file("many.inx", entry(seventy, record(many, row), 1));
    EXPECT_EQ(lookup("@1,MANY,F1,F70"), "70");
    EXPECT_EQ(lookup("@1,MANY,F1,F71"), "?BAD ANSKEY");
    // Names are compared in full: F7 is not F70.
    EXPECT_EQ(lookup("@1,MANY,F1,F7"), "7 ");

    // A name line longer than a short line buffer still counts as one line.
    std::string long_line = "LONGNAME    (" + std::string(200, 'x') + ")\r\n20\r\nVALUE\r\n4\r\n";
    write_file("long.hdr", long_line);
    write_file("long.dta", std::string("key") + std::string(17, ' ') + "val1\r");
    write_file("long.inx", std::string("keva") + '\x01' + '\0');
    EXPECT_EQ(lookup("@KEY,LONG,LONGNAME,VALUE"), "val1");
}

TEST_F(LookupTest, KeysFromFieldsOfTheCurrentRecord) {
    write_clients(Order::Physical);
    DatabaseHeader& h = database_header;
    h.field_count = 2;
    std::snprintf(h.fields[0].name_line, sizeof h.fields[0].name_line, "%-65s", "WHO");
    h.fields[0].length = 12;
    h.fields[0].offset = 0;
    std::snprintf(h.fields[1].name_line, sizeof h.fields[1].name_line, "%-65s", "NOTE");
    h.fields[1].length = 4;
    h.fields[1].offset = 12;
    h.record_length = 17;
    char buffer[] = "Brown       x   \r";
    // No current record: the field's key is empty.
    EXPECT_EQ(lookup("@[WHO,CLIENTS,NAME,PHONE"), "?NOT FOUND");
    set_field_pointers(buffer);
    EXPECT_EQ(lookup("@[WHO,CLIENTS,NAME,PHONE"), "555-0003  ");
    EXPECT_EQ(lookup("@WHO,CLIENTS,NAME,PHONE"), "555-0003  ");      // a bare field name too
    EXPECT_EQ(lookup("@\"WHO\",CLIENTS,NAME,PHONE"), "?NOT FOUND");  // a literal is not
    EXPECT_EQ(lookup("@\"smith   \",CLIENTS,NAME,PHONE"), "555-12    ");
    EXPECT_EQ(lookup("@\" smith\",CLIENTS,NAME,PHONE"), "?NOT FOUND");  // leading blank kept
    set_field_pointers(nullptr);
}

TEST_F(LookupTest, EscDuringTheSearchFromTheStartCancels) {
    write_clients(Order::Physical);
    keyboard_event(0x01, 0x011B, 0);  // Esc waits in the keyboard buffer
    keyboard_event(0x81, 0, 0);
    EXPECT_EQ(lookup("@Nobody,CLIENTS,NAME,PHONE"), "?Canceled");
    EXPECT_EQ(cancel_flag, 1);
    // Not a failure of the files: the cache is kept.
    cancel_flag = 0;
    EXPECT_EQ(lookup("@Smith,CLIENTS,NAME,PHONE"), "555-12    ");
    EXPECT_EQ(lookup_stats.header_reads, 1);
}

TEST_F(LookupTest, HalvingEndsBelowTheFirstEntryOfALargeIndex) {
    // 40000 entries, every key above the one searched: the halving search walks down to
    // entry 0 and must not wrap around to the middle of the index.
    std::vector<Field> one = {{"K", 2}};
    std::string data;
    std::string index;
    for (unsigned i = 0; i < 40000; ++i) {
        std::string rec = "ZZ\r";
        data += rec;
        index +=
            std::string("ZZ") + static_cast<char>((i + 1) & 0xFF) + static_cast<char>((i + 1) >> 8);
    }
    write_file("big.hdr", header(one, ""));
    write_file("big.dta", data + "\\Z\r");
    write_file("big.inx", index + "\\(\xff)");
    EXPECT_EQ(lookup("@AA,BIG,K,K"), "?NOT FOUND");
    EXPECT_LE(lookup_stats.index_reads, 40);  // the search from the start reads in blocks
}

TEST_F(LookupTest, AFieldLengthOutOfRangeEndsTheHeader) {
    // The second field's numeric line; the length is its first number, 1 to 4000.
    const struct {
        const char* numbers;
        int fields;
    } cases[] = {
        {"+3", 2}, {" 7,3,14", 2}, {"4000", 2}, {"4001", 1}, {"0", 1},
        {"-2", 1}, {"-0", 1},      {",5", 1},   {"x", 1},    {"99999999999", 1},
    };
    for (const auto& c : cases) {
        write_file("lengths.hdr", std::string("KEY\r\n2\r\nSECOND\r\n") + c.numbers + "\r\n");
        EXPECT_EQ(read_lookup_header(dos("lengths").c_str(), "LENGTHS", "KEY", "KEY"), nullptr)
            << c.numbers;
        EXPECT_EQ(lookup_cache.field_count, c.fields) << c.numbers;
    }
}

TEST_F(LookupTest, FieldNamesMatchAsTyped) {
    const char* names[] = {"NAMEFIRST", "NAME", "FIRST NAME"};
    for (int i = 0; i < 3; ++i) {
        std::snprintf(lookup_cache.fields[i].name, sizeof lookup_cache.fields[i].name, "%s",
                      names[i]);
    }
    lookup_cache.field_count = 3;
    const struct {
        const char* typed;
        int field;
    } cases[] = {
        {"NAME", 1},  // a later field of exactly the typed length wins
        {"nam", 0},   // else the first field the name begins
        {"NAME  ", 1}, {"NAME]x", 1}, {"NAME[", 1},  {"first n", 2}, {"NAMEFIRSTXYZW", -1},
        {"", -1},      {"  ", -1},    {"[NAME", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(match_field_name(c.typed), c.field) << '"' << c.typed << '"';
    }
}

TEST(ReadFixed, ReadsWholeEntriesAndLeavesTheBufferAtTheEnd) {
    ScratchFolder scratch("fixed");
    const std::string& dir = scratch.str();
    std::ofstream(dir + "/f.bin", std::ios::binary) << "abcdefgh";
    std::string name = "C:" + dir + "/f.bin";
    int handle = dos_open(name.c_str(), DOS_READ_ONLY);
    ASSERT_GE(handle, 0);
    char buffer[5] = "????";
    EXPECT_EQ(read_fixed(handle, 1, 3, buffer), 0);
    EXPECT_STREQ(buffer, "def");
    std::memcpy(buffer, "xyz", 4);
    EXPECT_EQ(read_fixed(handle, 4, 3, buffer), 0);  // beyond the end: unchanged
    EXPECT_STREQ(buffer, "xyz");
    dos_close(handle);
    EXPECT_EQ(read_fixed(handle, 0, 3, buffer), -1);
}

}  // namespace
