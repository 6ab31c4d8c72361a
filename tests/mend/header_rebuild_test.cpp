#include "mend/header_rebuild.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dbfiles/header.h"
#include "platform/dos_files.h"
#include "tests/mend/header_rebuild_corpus.h"
#include "tests/mend/header_rebuild_other_corpus.h"
#include "tests/support/scratch_dir.h"

namespace {

using corpus::Field;
using corpus::Kind;
using corpus::offsets_of;

std::string describe(const std::vector<int>& offsets) {
    std::string text;
    for (int o : offsets) {
        text += std::to_string(o) + " ";
    }
    return text;
}

InferredLayout infer(const corpus::Database& db, bool with_index, LayoutResult expected) {
    InferredLayout layout;
    std::string_view index = db.index;
    EXPECT_EQ(infer_layout(db.data, with_index ? &index : nullptr, layout), expected);
    return layout;
}

// Shapes at the edges of the format; the index solves every one of them exactly, the column
// statistics those whose fields show their boundaries.
struct Shape {
    const char* name;
    std::vector<Field> fields;
    int records;
    bool columns_exact;  // the column statistics alone find every boundary
};

std::vector<Field> many_fields(int count) {
    std::vector<Field> fields;
    const Kind kinds[] = {Kind::Name, Kind::Date, Kind::Town, Kind::Amount, Kind::Flag};
    const int lengths[] = {20, 8, 14, 9, 1};
    for (int i = 0; i < count; ++i) {
        fields.push_back({kinds[i % 5], lengths[i % 5]});
    }
    return fields;
}

// Fields of 254 and a last one for the rest of `characters`.
std::vector<Field> longest_fields(int characters) {
    std::vector<Field> fields;
    for (; characters > MAX_FIELD_LENGTH; characters -= MAX_FIELD_LENGTH) {
        fields.push_back({fields.size() % 2 == 0 ? Kind::Name : Kind::Notes, MAX_FIELD_LENGTH});
    }
    fields.push_back({Kind::Town, characters});
    return fields;
}

const Shape SHAPES[] = {
    {"one field", {{Kind::Name, 30}}, 200, true},
    {"fields of length 1",
     {{Kind::Flag, 1}, {Kind::Flag, 1}, {Kind::Name, 20}, {Kind::Flag, 1}},
     300,
     false},
    {"blank-padded text", {{Kind::Name, 30}, {Kind::Street, 32}, {Kind::Town, 24}}, 300, true},
    {"dates with /",
     {{Kind::Date, 8}, {Kind::Name, 25}, {Kind::Date, 8}, {Kind::Town, 15}},
     300,
     true},
    {"fields behind full ones",
     {{Kind::Flag, 1},
      {Kind::Name, 20},
      {Kind::PostCode, 5},
      {Kind::Date, 8},
      {Kind::Flag, 1},
      {Kind::Street, 24},
      {Kind::Date, 8},
      {Kind::Town, 12}},
     300,
     true},
    {"mostly empty notes", {{Kind::Name, 20}, {Kind::Notes, 80}, {Kind::Town, 15}}, 300, true},
    {"record length 4000", longest_fields(MAX_RECORD_LENGTH - 1), 60, false},
    {"70 fields", many_fields(70), 400, false},
    {"70,000 records (entry numbers wrap)", {{Kind::Code, 2}, {Kind::Count, 3}}, 70000, false},
};

TEST(InferLayout, IndexSolvesEveryShape) {
    for (const Shape& shape : SHAPES) {
        SCOPED_TRACE(shape.name);
        corpus::Database db = corpus::make(shape.fields, shape.records, 17);
        InferredLayout layout = infer(db, true, LayoutResult::Found);
        EXPECT_EQ(layout.record_length, db.record_length);
        EXPECT_EQ(layout.source, LayoutSource::Index);
        EXPECT_EQ(describe(offsets_of(layout)), describe(db.offsets));
        EXPECT_EQ(layout.agreeing, static_cast<uint32_t>(shape.records + 1));
        EXPECT_EQ(layout.entries_matched, layout.entries);
    }
}

TEST(InferLayout, ColumnsFindTheRecordLengthAlwaysAndBoundariesWhereTheyShow) {
    for (const Shape& shape : SHAPES) {
        SCOPED_TRACE(shape.name);
        corpus::Database db = corpus::make(shape.fields, shape.records, 17);
        InferredLayout layout = infer(db, false, LayoutResult::Found);
        EXPECT_EQ(layout.record_length, db.record_length);
        EXPECT_EQ(layout.source, LayoutSource::Columns);
        int sum = 0;
        for (int i = 0; i < layout.field_count; ++i) {
            EXPECT_LE(layout.lengths[i],
                      i + 1 < layout.field_count ? MAX_FIELD_LENGTH : MAX_LAST_FIELD_LENGTH);
            sum += layout.lengths[i];
        }
        EXPECT_EQ(sum, db.record_length - 1);
        if (shape.columns_exact) {
            EXPECT_EQ(describe(offsets_of(layout)), describe(db.offsets));
        }
    }
}

// The generated corpora, scored: the record length always, with the index the field count
// always and the boundaries at an F1 of 0.99 or more, without it the F1 over each corpus.
TEST(InferLayout, CorpusScores) {
    const corpus::Scores first = corpus::score(200, corpus::random_database);
    const corpus::Scores other = corpus::score(200, other_corpus::random_database);
    std::printf("%s%s", corpus::describe("header rebuild, first corpus", first).c_str(),
                corpus::describe("header rebuild, other corpus", other).c_str());
    for (const corpus::Scores* s : {&first, &other}) {
        EXPECT_EQ(s->length_right, s->databases);
        EXPECT_EQ(s->count_right, s->databases);
    }
    EXPECT_GE(first.f1_index, 0.99);
    // A right-aligned value leaves its field's first two characters blank in every entry: its
    // start can be anywhere in the blanks after the value in front.
    EXPECT_GE(other.f1_index, 0.97);    // 0.982 when written
    EXPECT_GE(first.f1_columns, 0.92);  // 0.943 when written
    EXPECT_GE(first.precision(), 0.95);
}

// Where the index and the data disagree in a few records (a stale entry, a repaired
// record), the offsets that explain the most pairs still win.
TEST(InferLayout, IndexOutvotesAFewWrongEntries) {
    corpus::Database db =
        corpus::make({{Kind::Name, 20}, {Kind::Date, 8}, {Kind::Amount, 9}}, 300, 5);
    int entry = 2 * 3 + 2;
    for (int k = 0; k < 10; ++k) {
        db.index[static_cast<size_t>(k * 7) * entry + 2] = '#';
    }
    InferredLayout layout = infer(db, true, LayoutResult::Found);
    EXPECT_EQ(describe(offsets_of(layout)), describe(db.offsets));
    EXPECT_EQ(layout.entries_matched, layout.entries - 10);
}

// An index of another size than one entry per record (cut short, of another database) is
// not used: the columns decide.
TEST(InferLayout, IndexOfTheWrongSizeIsLeftAside) {
    corpus::Database db = corpus::make({{Kind::Name, 20}, {Kind::Town, 15}}, 100, 3);
    db.index.resize(db.index.size() - 6);
    InferredLayout layout = infer(db, true, LayoutResult::Found);
    EXPECT_EQ(layout.source, LayoutSource::Columns);
}

TEST(InferLayout, RefusesWhatHasNoRecordLength) {
    corpus::Database db = corpus::make({{Kind::Name, 20}, {Kind::Town, 15}}, 100, 3);
    std::string crlf;
    for (char c : db.data) {
        crlf += c;
        if (c == '\r') {
            crlf += '\n';  // line ends converted: no record ends where the distances say
        }
    }
    std::string shifted = db.data;
    for (size_t at = 30; at < shifted.size(); at += 2 * 36 + 1) {
        shifted.erase(at, 1);  // bytes lost all over
    }
    corpus::Database long_records = corpus::make(longest_fields(MAX_RECORD_LENGTH), 10, 3);
    const struct {
        const char* name;
        std::string data;
        LayoutResult result;
    } cases[] = {
        {"CR LF line ends", crlf, LayoutResult::NoAgreement},
        {"shifted records", shifted, LayoutResult::NoAgreement},
        {"no carriage return", std::string(500, 'x'), LayoutResult::NoCarriageReturn},
        {"empty file", "", LayoutResult::NoCarriageReturn},
        {"records of 4001", long_records.data, LayoutResult::RecordTooLong},
        {"records of nothing", std::string(20, '\r'), LayoutResult::NoField},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InferredLayout layout;
        EXPECT_EQ(infer_layout(c.data, nullptr, layout), c.result);
    }
    EXPECT_EQ(long_records.record_length, MAX_RECORD_LENGTH + 1);
}

class RebuiltHeader : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        reset_dos_files();
    }
};

// What is written loads back as the inferred layout, with the default rows and columns and
// the default screen.
TEST_F(RebuiltHeader, LoadsBackAsTheLayout) {
    corpus::Database db = corpus::make(many_fields(70), 100, 9);
    InferredLayout layout = infer(db, true, LayoutResult::Found);
    write_file("CLIENTS.HDR", rebuilt_header_text(layout, "CLIENTS.DTA"));
    DatabaseHeader header;
    ASSERT_EQ(load_header(dos("CLIENTS").c_str(), header), HEADER_OK);
    EXPECT_STREQ(header.title, "Rebuilt from CLIENTS.DTA");
    EXPECT_EQ(header.record_length, layout.record_length);
    ASSERT_EQ(header.field_count, layout.field_count);
    for (int i = 0; i < header.field_count; ++i) {
        SCOPED_TRACE(i);
        char name[16];
        std::snprintf(name, sizeof name, "FIELD%02d", i + 1);
        EXPECT_EQ(std::string(header.fields[i].name_line, 12), std::string(name) + "     ");
        EXPECT_EQ(header.fields[i].offset, layout.offsets[i]);
        EXPECT_EQ(header.fields[i].length, layout.lengths[i]);
        EXPECT_EQ(header.fields[i].row, default_field_row(i));
        EXPECT_EQ(header.fields[i].column, default_field_column(i));
        EXPECT_EQ(header.fields[i].window_length, layout.lengths[i]);
    }
    EXPECT_EQ(header.index_entry_length, 2 * 70 + 2);
    EXPECT_EQ(header.screen_image[0], '|');
}

TEST_F(RebuiltHeader, KeepsTheOldHeaderBeforeWritingTheNewOne) {
    write_file("clients.dta", "x\r");
    char backup[MAX_UNIX_PATH];
    // No header yet: written in the case of the data file's name, no backup.
    ASSERT_EQ(write_rebuilt_header(dos("CLIENTS.HDR").c_str(), "first\r\n", backup, sizeof backup),
              HeaderWrite::Written);
    EXPECT_STREQ(backup, "");
    EXPECT_EQ(read_file("clients.hdr"), "first\r\n");
    // Twice more: each old header is kept under the next number.
    ASSERT_EQ(write_rebuilt_header(dos("CLIENTS.HDR").c_str(), "second\r\n", backup, sizeof backup),
              HeaderWrite::Written);
    EXPECT_THAT(backup, ::testing::EndsWith("clients.hdr.~1~"));
    ASSERT_EQ(write_rebuilt_header(dos("CLIENTS.HDR").c_str(), "third\r\n", backup, sizeof backup),
              HeaderWrite::Written);
    EXPECT_EQ(read_file("clients.hdr"), "third\r\n");
    EXPECT_EQ(read_file("clients.hdr.~1~"), "first\r\n");
    EXPECT_EQ(read_file("clients.hdr.~2~"), "second\r\n");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) {
        ++files;
    }
    EXPECT_EQ(files, 4);  // nothing temporary left
}

TEST_F(RebuiltHeader, AHeaderThatIsNoFileIsLeftAlone) {
    std::filesystem::create_directory(path("CLIENTS.HDR"));
    char backup[MAX_UNIX_PATH];
    EXPECT_EQ(write_rebuilt_header(dos("CLIENTS.HDR").c_str(), "new\r\n", backup, sizeof backup),
              HeaderWrite::BackupFailed);
    EXPECT_TRUE(std::filesystem::is_directory(path("CLIENTS.HDR")));
}

}  // namespace
