/*
 * Checks the database description report byte by byte, from header file to printed page. Most
 * tests write a small header, run the program's entry function inside this process and compare the
 * exit status, the console text and the printer output, which goes to a file. The working
 * directory, the TBX_PRINTER variable, the console, the printer and the clock are shared by the
 * whole process, so the fixture sets them before each test and puts them back or resets them after
 * it. Clause extraction and name handling are also tested directly, and the last test starts the
 * built program through the shell.
 */
#include "report/report.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/printer.h"
#include "report/clause.h"
#include "tbx_version.h"

#include "tests/support/scratch_dir.h"

namespace {

// Binary mode keeps carriage returns and control bytes as they are. A file that does not exist
// reads as empty, which is how the tests see that nothing was printed.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What one run leaves behind: its exit status, all it wrote to the console, and the content of the
// printer file, empty if there is none.
struct Outcome {
    int status;
    std::string console;
    std::string printed;
};

// Each test runs tbxdesc in a scratch directory that is the working directory, with the
// printer going to the file "printed" there and the clock fixed at Tue Jun  7 09:30:05 1994.
class Report : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = scratch_.str();
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        // A test may set TBX_PRINTER to another destination afterwards, since the printer is not
        // opened before a run needs it.
        setenv("TBX_PRINTER", (dir_ + "/printed").c_str(), 1);
        reset_dos_files();
        reset_printer();
        reset_console();
        DosDateTime fixed{1994, 6, 7, 2, 9, 30, 5, 0};
        dos_fix_date_time(&fixed);
    }
    void TearDown() override {
        reset_console();
        reset_printer();
        reset_dos_files();
        unsetenv("TBX_PRINTER");
        // The process leaves the scratch folder here, while scratch_ still exists; the member is
        // destroyed only after TearDown.
        ASSERT_EQ(chdir(old_cwd_), 0);
    }
    void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }
    // The arguments are taken by value because argv points into their characters, which have to
    // last until the program function returns.
    Outcome run(std::vector<std::string> args, const std::string& typed = "") {
        std::vector<const char*> argv{"tbxdesc"};
        for (const std::string& a : args) {
            argv.push_back(a.c_str());
        }
        std::string input = typed;
        // The size includes the terminating zero, so the stream has a buffer of at least one byte
        // even when nothing is typed.
        FILE* in = fmemopen(input.data(), input.size() + 1, "r");
        FILE* out = tmpfile();
        console_use(in, out);
        Outcome r;
        r.status = run_tbxdesc(static_cast<int>(argv.size()), argv.data());
        // The console lets go of both streams before they are closed below. The output stream then
        // stands at its end, so after the flush its position is the number of bytes written.
        console_use(nullptr, nullptr);
        fflush(out);
        long size = ftell(out);
        r.console.resize(static_cast<size_t>(size));
        rewind(out);
        size_t got = fread(r.console.data(), 1, r.console.size(), out);
        r.console.resize(got);
        fclose(out);
        fclose(in);
        r.printed = slurp(dir_ + "/printed");
        return r;
    }
    // Reports a header written as DB.HDR.
    Outcome report_of(const std::string& header) {
        // Several reports may be made in one test. Without the old file out of the way, a run that
        // printed nothing would show the report before it.
        unlink((dir_ + "/printed").c_str());
        write_file("DB.HDR", header);
        return run({"DB"});
    }
    ScratchFolder scratch_{"report"};
    std::string dir_;
    char old_cwd_[MAX_UNIX_PATH];
};

// The expected text keeps the mixed line ends of the report: the date line ends with a bare line
// feed, the others with carriage return and line feed.
const char HEADING[] =
    "\r\nTABULIX DATABASE DESCRIPTION\r\n"
    "\r\nPrinted   Tue Jun  7 09:30:05 1994\n"
    "\r\nDatabase  DB\r\n";
const char COLUMNS[] = "\r\n    FIELD NAME     LENGTH ROW COLUMN WINDOW\r\n";
// The last four bytes of a report: a line end, a form feed and the DOS end-of-file character 0x1A.
// body_of relies on this length of 4.
const char END[] = "\r\n\f\x1a";
// Colons mark column 1 and then every tenth column up to 80.
const char RULER[] =
    ":........:.........:.........:.........:.........:.........:.........:.........:\r\n";
const char BANNER[] =
    "\n                          TBXDESC\n"
    "------------------------------------------------------------\n"
    " Prints a report on the structure of your Tabulix database\n\n";

// The field and clause lines of a report without identification line or screen.
std::string body_of(const Outcome& r) {
    // Cuts off the fixed beginning and the four closing bytes. A report that does not start as
    // expected comes back whole inside a marker text, so the failing comparison shows what was
    // printed. The length test also keeps the subtraction below from going under zero.
    std::string head = std::string(HEADING) + COLUMNS;
    if (r.printed.compare(0, head.size(), head) != 0 || r.printed.size() < head.size() + 4) {
        return "<unexpected: " + testing::PrintToString(r.printed) + ">";
    }
    return r.printed.substr(head.size(), r.printed.size() - head.size() - 4);
}

TEST_F(Report, SampleDatabaseMatchesTheGoldenReport) {
    for (const char* name : {"CLIENTS.HDR", "CLIENTS.DTA", "CLIENTS.INX"}) {
        write_file(name, slurp(std::string(TBX_SOURCE_DIR) + "/examples/" + name));
    }
    // The lower-case name has to find the upper-case files, and the report has to equal the stored
    // one byte for byte, date line included, since the clock is fixed.
    Outcome r = run({"clients"});
    EXPECT_EQ(r.status, REPORT_DONE);
    EXPECT_EQ(r.console, BANNER);
    EXPECT_EQ(r.printed, slurp(std::string(TBX_SOURCE_DIR) + "/tests/report/clients_report.txt"));
}

TEST_F(Report, FieldLines) {
    struct Case {
        const char* name_line;
        const char* numeric_line;
        const char* expected;
    };
    // The numeric line gives length, row, column and window. The window is printed if it is
    // neither 0 nor equal to the length: 8 shows for length 10, but 10 does not. Missing values
    // and those that do not start with a number, such as x3, count as 0. Values wrap at 16 bits:
    // 70000 - 65536 = 4464. A name is cut after 12 characters, and TOTAL is followed by 7 blanks
    // so that its clauses begin in column 13.
    const Case cases[] = {
        {"AMOUNT", "10", " 1. AMOUNT           10     0    0\r\n"},
        {"AMOUNT", "10,5,20,10", " 1. AMOUNT           10     5   20\r\n"},
        {"AMOUNT", "10,5,20,8", " 1. AMOUNT           10     5   20     8\r\n"},
        {"AMOUNT", "10,,5", " 1. AMOUNT           10     5    0\r\n"},
        {"AMOUNT", ",7", " 1. AMOUNT            7     0    0\r\n"},
        {"AMOUNT", "", " 1. AMOUNT            0     0    0\r\n"},
        {"AMOUNT", " -5,x3,+4,0", " 1. AMOUNT           -5     0    4\r\n"},
        // Only blanks are skipped before a value: a tab is no digit and no blank.
        {"AMOUNT", "\t5, 3,\v4", " 1. AMOUNT            0     3    0\r\n"},
        {"AMOUNT", "70000,3,14", " 1. AMOUNT         4464     3   14\r\n"},  // 16-bit values
        {"VERYLONGNAME12", "3,3,14", " 1. VERYLONGNAME      3     3   14\r\n"},
        // Clauses print as mask, constant, calculation, whatever their order.
        {"TOTAL       (A+B).2*A \"c:d\" :99:*M", "8,4,14",
         " 1. TOTAL             8     4   14\r\n"
         "         Mask  :99:*M\r\n"
         "         Const \"c:d\"\r\n"
         "         Calcs (A+B).2*A\r\n"},
        // An empty mask ends the search for a mask.
        {"CODE        :: :99:", "2,3,14", " 1. CODE              2     3   14\r\n"},
        // Clauses are looked for from column 13 only.
        {"AB:99:", "2,3,14", " 1. AB:99:            2     3   14\r\n"},
        {"A\tB         \"x\"", "1",
         " 1. A\tB               1     0    0\r\n         Const \"x\"\r\n"},
    };
    for (const Case& c : cases) {
        Outcome r = report_of(std::string(c.name_line) + "\r\n" + c.numeric_line + "\r\n");
        EXPECT_EQ(r.status, REPORT_DONE);
        EXPECT_EQ(body_of(r), c.expected) << c.name_line << " / " << c.numeric_line;
    }
}

TEST(ExtractClause, Table) {
    struct Case {
        const char* text;
        char kind;
        const char* expected;
    };
    // A mask takes the suffix *A with it but not *X. A calculation runs from its opening bracket
    // to the last closing one and on to the next blank, so in "(A) (B).2*M x" only the x is left
    // out. Items without content or without their closing character give an empty result.
    const Case cases[] = {
        {" :99/99:*A", ':', ":99/99:*A"},
        {" :99/99:*X", ':', ":99/99:"},
        {"\"a:b\" :9:", ':', ":9:"},            // the colon in the constant is skipped
        {"(A+\"B\") \"c\"", '"', "\"c\""},      // so is the quote in the calculation
        {"(A) (B).2*M x", '(', "(A) (B).2*M"},  // to the last ")" of the text
        {"(A).", '(', "(A)."},
        {"(A", '(', ""},  // no closing character: one-character item
        {"(A :x:", ':', ":x:"},
        {"\"\"", '"', ""},
        {"\"ab", '"', ""},
        {"no clause", ':', ""},
        {"", '(', ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so a call that found nothing and left the buffer alone would show up
        // as "unchanged" instead of passing for an empty result.
        char out[64] = "unchanged";
        extract_clause(c.text, c.kind, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.text << " kind " << c.kind;
    }
    // Four bytes hold three characters and the terminating zero, so :12345: is cut to :12.
    char small[4];
    extract_clause(":12345:", ':', small, sizeof small);
    EXPECT_STREQ(small, ":12");
}

TEST_F(Report, IdentificationLineAndTitle) {
    struct Case {
        const char* first_line;
        const char* title_block;
    };
    std::string long_title(70, 'T');
    // The title is printed after ten blanks and brings along the line feed of its header line,
    // hence "\n\r\n". Without a title only the empty line remains. The mark has to be upper case:
    // "tbx,Members" is taken as a field name with X as its numeric line.
    const Case cases[] = {
        {"TBX,Members\r\n", "          Members\n\r\n"},
        {"TBX;12,Members\r\n", "          Members\n\r\n"},
        {"TBX\r\n", "\r\n"},
        {"TBX;12\r\n", "\r\n"},
        {"tbx,Members\r\nX\r\n", "\r\n"},  // no identification line: a name line
    };
    for (const Case& c : cases) {
        Outcome r = report_of(std::string(c.first_line) + "NAME\r\n5\r\n");
        std::string expected = std::string(HEADING) + c.title_block +
                               "    FIELD NAME     LENGTH ROW COLUMN WINDOW\r\n";
        EXPECT_EQ(r.printed.substr(0, expected.size()), expected) << c.first_line;
    }
    // Seventy characters are cut to sixty. The cut also loses the header line's own line feed, so
    // only the carriage return and line feed follow the title.
    Outcome r = report_of("TBX," + long_title + "\r\nNAME\r\n5\r\n");
    EXPECT_NE(r.printed.find("          " + std::string(60, 'T') + "\r\n"), std::string::npos);
}

TEST_F(Report, HeaderWithoutIdentificationLineStartsWithItsFirstField) {
    Outcome r = report_of("FIRST\r\n3\r\nSECOND\r\n4,5,6\r\n");
    EXPECT_EQ(body_of(r),
              " 1. FIRST             3     0    0\r\n"
              " 2. SECOND            4     5    6\r\n");
}

TEST_F(Report, ScreenLinesBetweenRulers) {
    // A screen line is printed up to its second bar, so "three" is dropped. Without a second bar
    // the line keeps its own line feed as well. "|x|" is read as the numeric line of "not screen",
    // which gives three zeros, and is therefore not printed as a screen line. The closing ruler
    // comes after that field.
    Outcome r =
        report_of("A\r\n1\r\n|one|\r\n|two|three|\r\n|no closing bar\r\nnot screen\r\n|x|\r\n");
    EXPECT_EQ(body_of(r), std::string(" 1. A                 1     0    0\r\n") + RULER +
                              "one\r\ntwo\r\nno closing bar\n\r\n" +
                              // Only a leading "|" makes a screen line; any other line is a
                              // name line followed by its numeric line.
                              " 2. not screen        0     0    0\r\n" + RULER);
}

TEST_F(Report, FileEndingAfterANameLine) {
    // A complete last field prints its clauses once; a name line without its numeric line
    // defines no field and prints nothing.
    Outcome r = report_of("A           :9:\r\n1\r\nB           \"x\"\r\n");
    EXPECT_EQ(body_of(r), " 1. A                 1     0    0\r\n         Mask  :9:\r\n");
    r = report_of("A           :9:\r\n1\r\n");
    EXPECT_EQ(body_of(r), " 1. A                 1     0    0\r\n         Mask  :9:\r\n");
}

// The field line of field number n named F, length 1, no position.
std::string f_line(int n) {
    // Two places for the number, as in the report, so numbers below 10 are preceded by a blank.
    char line[64];
    snprintf(line, sizeof line, "%2d. F                 1     0    0\r\n", n);
    return line;
}

// Builds a header of count equal fields, two lines each, without an identification line. With the
// plain name each field prints one line, so count is also the number of counted lines.
std::string fields(int count, const char* name_line = "F") {
    std::string header;
    for (int i = 0; i < count; ++i) {
        header += std::string(name_line) + "\r\n1\r\n";
    }
    return header;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search goes on one character after each match, so overlapping matches would count too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST_F(Report, PageBreaks) {
    const std::string brk = "*** Continued on next page...\r\n\f";
    // 56 counted lines fill a page; the break comes before the next header line is read,
    // so also at the end of the file.
    Outcome r = report_of(fields(56));
    // The break appears although no field follows, and the second page then holds nothing but the
    // end of the report.
    EXPECT_EQ(count_of(r.printed, brk), 1u);
    EXPECT_NE(r.printed.find(f_line(56) + brk + END), std::string::npos);
    // The new page counts 1: 55 more fields fill it.
    r = report_of(fields(111));
    EXPECT_EQ(count_of(r.printed, brk), 2u);
    EXPECT_NE(r.printed.find(f_line(56) + brk + "57."), std::string::npos);
    // Clause lines count: 14 fields of 4 lines each fill the page.
    r = report_of(fields(15, "F           :9: \"c\" (x)"));
    EXPECT_NE(r.printed.find("Calcs (x)\r\n" + brk + "15."), std::string::npos);
}

TEST_F(Report, ScreenStartsOnANewPageAfter35CountedLines) {
    const std::string brk = "*** Continued on next page...\r\n\f";
    // 35 counted lines still leave room for the screen on the same page. One field more and the
    // break comes first, so the ruler is the first line of the new page.
    Outcome r = report_of(fields(35) + "|screen|\r\n");
    EXPECT_EQ(count_of(r.printed, brk), 0u);
    r = report_of(fields(36) + "|screen|\r\n");
    EXPECT_NE(r.printed.find(f_line(36) + brk + RULER + "screen\r\n"), std::string::npos);
}

TEST_F(Report, HeaderBreakingEveryRuleIsReportedWithoutComplaint) {
    std::string header = "TBX;x;y,,\r\n";
    header += std::string(200, 'N') + "\r\n";  // a name line longer than 84: read in parts
    header += "99999999999999999999,-3,-4,-5\r\n";
    // The length of 5 is given because the text begins with a zero byte, at which a plain literal
    // would end.
    header += std::string("\0\x01\x7f\xff:", 5) + "\r\n,,,,,,\r\n";
    header += fields(80);                            // more fields than a header may hold
    header += "|" + std::string(300, 'S') + "\r\n";  // a screen line far too long
    header += "\x1a after the end of the text";
    // No field lines are compared, because the overlong name line is split and shifts the pairing
    // of name and numeric lines. What counts is that the run ends normally, closes the report and
    // prints nothing from behind the 0x1A byte.
    Outcome r = report_of(header);
    EXPECT_EQ(r.status, REPORT_DONE);
    EXPECT_EQ(r.printed.substr(r.printed.size() - 4), END);
    EXPECT_EQ(r.printed.find("after the end"), std::string::npos);
}

TEST(DatabaseNames, CutTheLastExtensionAndUpperCase) {
    struct Case {
        const char* typed;
        const char* database;
    };
    // The name is cut at the first dot of its last part, so a.b.c becomes A, while the dot in the
    // directory a.b stays. Slash, backslash and the drive's colon all separate parts. Only ASCII
    // letters are raised: the bytes of ü and ß stay as they are.
    const Case cases[] = {
        {"c:\\data\\myfile.dta", "C:\\DATA\\MYFILE"},
        {"myfile", "MYFILE"},
        {"a.b.c", "A"},
        {"./clients", "./CLIENTS"},
        {"/home/a.b/clients", "/HOME/A.B/CLIENTS"},
        {"d:x.y", "D:X"},
        {"Grüße.hdr", "GRüßE"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char database[300];
        char header[300];
        ASSERT_TRUE(database_names(c.typed, database, header, sizeof header)) << c.typed;
        EXPECT_STREQ(database, c.database);
        EXPECT_EQ(std::string(header), std::string(c.database) + ".HDR");
    }
    char database[600];
    char header[600];
    // A name of exactly MAX_DATABASE_NAME characters is accepted, and one character more is
    // refused. The buffers are larger here than for the table, to hold the longest name with its
    // extension.
    std::string longest(MAX_DATABASE_NAME, 'x');
    EXPECT_TRUE(database_names(longest.c_str(), database, header, sizeof header));
    EXPECT_FALSE(database_names((longest + "x").c_str(), database, header, sizeof header));
}

TEST_F(Report, NameTypedAtThePromptIsFoundWithoutRegardToCase) {
    mkdir((dir_ + "/data").c_str(), 0777);
    write_file("data/clients.hdr", "NAME\r\n5\r\n");
    // Neither the directory nor the file is typed in its real case, and the typed extension is
    // .dta, so the program has to replace it and match both parts of the path without regard to
    // case.
    Outcome r = run({}, dir_ + "/Data/Clients.dta\n");
    EXPECT_EQ(r.status, REPORT_DONE);
    EXPECT_EQ(r.console, std::string(BANNER) +
                             "\r\nExample   C:\\DATA\\MYFILE\r\nExample   MYFILE"
                             "\r\nEnter the path and database name: ");
    // The report shows the whole path in upper case, the scratch folder's part included, so the
    // expected text is raised in the same way. The cast is needed because toupper takes no
    // negative values other than EOF.
    std::string upper = dir_ + "/DATA/CLIENTS";
    for (char& c : upper) {
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_NE(r.printed.find("\r\nDatabase  " + upper + "\r\n"), std::string::npos);
}

TEST_F(Report, HeaderThatCannotBeOpenedPrintsNothing) {
    struct stat st;
    Outcome r = run({"c:\\no\\such\\myfile.dta"});
    EXPECT_EQ(r.status, REPORT_CANT_OPEN);
    EXPECT_EQ(r.console, std::string(BANNER) + "\r\nCan't open C:\\NO\\SUCH\\MYFILE.HDR");
    // No printer file exists, so the printer was not opened before the header had been.
    EXPECT_NE(stat((dir_ + "/printed").c_str(), &st), 0);
    // End of input at the prompt: the empty name names no header.
    r = run({}, "");
    EXPECT_EQ(r.status, REPORT_CANT_OPEN);
    EXPECT_NE(r.console.find("\r\nCan't open .HDR"), std::string::npos);
    // One character over the limit: the name is refused and the message shows it as typed, in
    // lower case.
    std::string too_long(MAX_DATABASE_NAME + 1, 'x');
    r = run({too_long});
    EXPECT_EQ(r.status, REPORT_CANT_OPEN);
    EXPECT_NE(r.console.find("\r\nCan't open " + too_long), std::string::npos);
}

TEST_F(Report, PrinterFailureEndsWithItsOwnStatus) {
    write_file("DB.HDR", "NAME\r\n5\r\n");
    // Three ways for output to fail: a file in a directory that does not exist, a command that
    // ends with an error, and a bar with no command after it. All have to give the same status and
    // leave the printer closed.
    const char* destinations[] = {"/no/such/dir/out.txt", "|exit 3", "|"};
    for (const char* destination : destinations) {
        setenv("TBX_PRINTER", destination, 1);
        Outcome r = run({"db"});
        EXPECT_EQ(r.status, REPORT_PRINTER_FAILED) << destination;
        EXPECT_FALSE(printer_is_open());
    }
}

TEST_F(Report, CommandLineOptionsAndTheNameAfterThem) {
    write_file("db.hdr", "NAME\r\n5\r\n");
    // A database whose name looks like an option; it can be reached only after "--".
    write_file("-db.hdr", "NAME\r\n5\r\n");
    const std::string version = "tbxdesc " TBX_VERSION "\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string console_start;  // what the console shows first
        std::string database;       // the database line of the report ("": nothing printed)
    };
    const Case cases[] = {
        {{"--help"}, REPORT_DONE, "Usage: tbxdesc [--] [DATABASE]\n", ""},
        {{"-h", "db"}, REPORT_DONE, "Usage: tbxdesc [--] [DATABASE]\n", ""},
        {{"--version"}, REPORT_DONE, version, ""},
        {{"-V"}, REPORT_DONE, version, ""},
        // The usage goes to standard error; the console shows nothing.
        {{"-x", "db"}, REPORT_USAGE, "", ""},
        {{"--verbose"}, REPORT_USAGE, "", ""},
        {{"--", "-db"}, REPORT_DONE, BANNER, "-DB"},
        {{"--", "--help"}, REPORT_CANT_OPEN, std::string(BANNER) + "\r\nCan't open --HELP.HDR", ""},
        {{"-"}, REPORT_CANT_OPEN, std::string(BANNER) + "\r\nCan't open -.HDR", ""},
        // Only the first argument counts.
        {{"db", "--bogus"}, REPORT_DONE, BANNER, "DB"},
    };
    for (const Case& c : cases) {
        std::string shown = testing::PrintToString(c.args);
        unlink((dir_ + "/printed").c_str());
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(r.console.substr(0, c.console_start.size()), c.console_start) << shown;
        // An empty start matches any console text in the comparison above, so for these cases
        // silence is checked separately.
        if (c.console_start.empty()) {
            EXPECT_EQ(r.console, "") << shown;
        }
        if (c.database.empty()) {
            EXPECT_EQ(r.printed, "") << shown;
        } else {
            EXPECT_NE(r.printed.find("\r\nDatabase  " + c.database + "\r\n"), std::string::npos)
                << shown;
        }
    }
    // "--" alone: the name is asked for.
    Outcome r = run({"--"}, "db\n");
    EXPECT_EQ(r.status, REPORT_DONE);
    EXPECT_NE(r.console.find("Enter the path and database name: "), std::string::npos);
}

}  // namespace

namespace {

// The program itself, as a user runs it: the report of the sample, the date line aside, and
// the exit statuses.
TEST(TbxdescProgram, PrintsTheSampleAndEndsWithItsStatus) {
    std::string out = std::string(TBX_BINARY_DIR) + "/tbxdesc_program_test.prn";
    unlink(out.c_str());
    std::string program = std::string(TBX_BINARY_DIR) + "/tbxdesc";
    // The command changes to the source directory first, so the relative name is also what the
    // report shows. The quotes keep paths with blanks in one piece.
    std::string command = "cd '" + std::string(TBX_SOURCE_DIR) + "' && TBX_PRINTER='" + out +
                          "' '" + program + "' examples/clients.dta >/dev/null";
    int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), REPORT_DONE);
    std::string printed = slurp(out);
    std::string golden = slurp(std::string(TBX_SOURCE_DIR) + "/tests/report/clients_report.txt");
    size_t date = printed.find("Printed   ");
    ASSERT_NE(date, std::string::npos);
    // The program runs in a process of its own with the real clock, so its date is overwritten by
    // the fixed one. "Printed   " has 10 characters and the date 24.
    printed.replace(date + 10, 24, "Tue Jun  7 09:30:05 1994");
    size_t name = golden.find("Database  CLIENTS");
    ASSERT_NE(name, std::string::npos);
    // The stored report was made from inside the sample's directory. Its 7 characters CLIENTS are
    // replaced by the longer name this run prints.
    golden.replace(name + 10, 7, "EXAMPLES/CLIENTS");
    EXPECT_EQ(printed, golden);
    unlink(out.c_str());

    status = system(("'" + program + "' /no/such/base >/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), REPORT_CANT_OPEN);
    // The printer is a command that fails, so the status shows that the program waits for it and
    // takes its result into account.
    status = system(("cd '" + std::string(TBX_SOURCE_DIR) + "' && TBX_PRINTER='|exit 1' '" +
                     program + "' examples/clients >/dev/null 2>&1")
                        .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), REPORT_PRINTER_FAILED);

    // An unknown option: the usage on standard error, nothing on standard output.
    std::string err = std::string(TBX_BINARY_DIR) + "/tbxdesc_program_test.err";
    std::string shown = std::string(TBX_BINARY_DIR) + "/tbxdesc_program_test.out";
    status = system(("'" + program + "' -q db >'" + shown + "' 2>'" + err + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), REPORT_USAGE);
    EXPECT_EQ(slurp(shown), "");
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // text begins and leaves the rest of the usage open.
    EXPECT_EQ(slurp(err).rfind("tbxdesc: unknown option -q\nUsage: tbxdesc [--] [DATABASE]\n", 0),
              0u)
        << slurp(err);
    unlink(err.c_str());
    unlink(shown.c_str());
}

}  // namespace
