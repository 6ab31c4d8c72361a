// Day numbers against an independent calendar, the date words and @RANDOM#.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "calc/dates.h"
#include "calc_fixture.h"
#include "platform/dos_files.h"

namespace {

using namespace std::chrono;

// Days since 31 December 1900, by the standard library's proleptic Gregorian calendar.
int days_since_1900(const year_month_day& date) {
    // 31 December 1900 itself gives 0, so 1 January 1901 is day 1.
    return (sys_days{date} - sys_days{year{1900} / December / 31}).count();
}

// Converts each day to its number and back, with the year given both in full and as years since
// 1900. The short years run from 1 to 160, while short_year wraps at 100: 2060 goes in as 160 and
// comes back as 60.
TEST(DayNumber, AgreesWithTheCalendarEveryDayFrom1901To2060) {
    int checked = 0;
    for (sys_days d = sys_days{year{1901} / January / 1}; d <= sys_days{year{2060} / December / 31};
         d += days{1}) {
        year_month_day date{d};
        int y = static_cast<int>(date.year());
        int m = static_cast<int>(static_cast<unsigned>(date.month()));
        int day = static_cast<int>(static_cast<unsigned>(date.day()));
        int expected = days_since_1900(date);
        // ASSERT ends the test at the first mismatch; otherwise one wrong leap year could report
        // thousands of days.
        ASSERT_EQ(day_number(y, m, day), expected) << y << "-" << m << "-" << day;
        ASSERT_EQ(day_number(y - 1900, m, day), expected) << "short year " << y - 1900;
        CalendarDate back = date_of_day_number(static_cast<unsigned>(expected));
        ASSERT_EQ(back.year, y) << expected;
        ASSERT_EQ(back.month, m) << expected;
        ASSERT_EQ(back.day, day) << expected;
        ASSERT_EQ(back.short_year, (y - 1900) % 100) << expected;
        ++checked;
    }
    // Literal values that do not depend on the chrono calendar: 88 years of 365 days plus 22 leap
    // days make 32142 days before 1989, so 1 January is 32143.
    EXPECT_EQ(day_number(1989, 1, 1), 32143);
    EXPECT_EQ(day_number(1989, 6, 30), 32323);
    EXPECT_EQ(day_number(89, 2, 31), day_number(89, 3, 3));  // days run on into March
    // 1988 is a leap year, so 31 February lies two days past the end of the month instead of
    // three.
    EXPECT_EQ(day_number(88, 2, 31), day_number(88, 3, 2));
}

// Goes on past 2060, where the test above stops, but checks only the way from number to date.
TEST(DayNumber, EveryDayNumberUpTo65534NamesItsDate) {
    for (unsigned n = 1; n <= LAST_DAY_NUMBER; ++n) {
        year_month_day date{sys_days{year{1900} / December / 31} + days{n}};
        CalendarDate got = date_of_day_number(n);
        ASSERT_EQ(got.year, static_cast<int>(date.year())) << n;
        ASSERT_EQ(got.month, static_cast<int>(static_cast<unsigned>(date.month()))) << n;
        ASSERT_EQ(got.day, static_cast<int>(static_cast<unsigned>(date.day()))) << n;
    }
}

// Case, leading blanks and a trailing separator make no difference. YYMMDD has a code of its own,
// and 0 means that no order was recognised.
TEST(ParseDateOrder, FirstThreeLetters) {
    struct OrderCase {
        const char* text;
        int code;
    } cases[] = {
        {"YMD", 1}, {"ydm", 2},    {"  MDY/", 3}, {"MYD", 4}, {"DMY.", 5},
        {"DYM", 6}, {"YYMMDD", 7}, {"MD", 0},     {"", 0},    {"XYZ", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_date_order(c.text), c.code) << c.text;
    }
}

// typed leaves out the outer parentheses, which calc adds; shown is the text after shape_result.
struct Case {
    const char* typed;
    const char* shown;
};

// A refused date shows as 0. Days up to 31 pass in any month and run on, so 31/2/89 becomes 3
// March, while day 32 and month 13 are refused. Years in full are taken from 1901 to 2060; smaller
// ones have 1900 added, so 179 still passes although 2061 does not.
TEST_F(CalcTest, DayOfADateText) {
    static const Case cases[] = {
        {"\"6/30/89\"@DAY#,MDY", "32323"},
        {"\"JUN 30 1989\"@DAY#,MDY", "32323"},  // a month name
        {"\"30 june 89\"@DAY#,DMY", "32323"},
        {"\"6/30\"@DAY#,MDY", "0"},  // two runs only
        {"\"890630\"@DAY#,YYMMDD", "32323"},
        {"890630@DAY#,YYMMDD", "32323"},    // an @-word ends the word before it
        {"\"89-06-30\"@DAY#,YYMMDD", "0"},  // the six digits must be one run
        {"\"31/2/89\"@DAY#,DMY", "32204"},  // 3 March 1989
        {"\"1989.6.30\"@DAY#,ymd", "32323"},
        {"\"89/30/6\"@DAY#,YDM", "32323"},
        {"\"6-89-30\"@DAY#,MYD", "32323"},
        {"\"30 89 6\"@DAY#,DYM", "32323"},
        {"\"6/30/89\"@DAY#", "0"},  // no order
        {"\"6/30/89\"@DAY#,XYZ", "0"},
        {"\"13/1/89\"@DAY#,MDY", "0"},
        {"\"2/32/89\"@DAY#,MDY", "0"},
        {"\"1/1/0\"@DAY#,MDY", "0"},
        {"\"1/1/2061\"@DAY#,MDY", "0"},
        {"\"1/1/1901\"@DAY#,MDY", "1"},
        {"\"12/31/2060\"@DAY#,MDY", "58440"},
        {"\"12/31/179\"@DAY#,MDY", "65379"},  // year 179 stands for 2079
        {"\"12/31/181\"@DAY#,MDY", "0"},      // would pass 65534
        {"\"1/1/1900\"@DAY#,MDY", "0"},       // 1900 stands for 3800
        {"(\"6/30/89\"@DAY#,MDY) - (\"1/1/89\"@DAY#,MDY)", "180"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calc(c.typed), c.shown) << c.typed;
    }
}

// The character after the three order letters sets the layout: a separator replaces the default
// slash, and X writes the month as a name. MDYX shows the year in full, DMYX in two digits.
// Fractions of a day are dropped, and a value that names no date shows as a question mark.
TEST_F(CalcTest, DateTextOfADayNumber) {
    static const Case cases[] = {
        {"(32323)@DATE,MDY", "06/30/89"},
        {"32323 @DATE,MDY", "06/30/89"},
        {"32323 @DATE,DMYX", "30 JUN 89"},
        {"(32323)@DATE,DMY.", "30.06.89"},
        {"(32323)@DATE,MDYX", "JUN 30, 1989"},
        {"(32323)@DATE,DMYX", "30 JUN 89"},
        {"(32323)@DATE,YYMMDD", "890630"},
        {"(32323)@DATE,YMD.", "89.06.30"},  // a text: its last zero stays
        {"(32323)@DATE,YDM-", "89-30-06"},
        {"(32323)@DATE,MYDX", "JUN 89 30"},
        {"(32323)@DATE,DYM", "30/89/06"},
        {"(32323)@DATE, mdy", "06/30/89"},  // leading blank, lower case
        {"(32323)@DATE", "06/30/89"},       // no order: month, day, year
        {"(32323.9)@DATE,MDY", "06/30/89"},
        {"(-1)@DATE,MDY", "?"},
        {"(70000)@DATE,MDY", "?"},
        {"(0)@DATE,MDYX", "?"},  // day 0 names no date
        {"(abc)@DATE,MDY", "?"},
        {"(36160)@DATE,MDY", "01/01/00"},
        {"(58440)@DATE,MDY", "12/31/60"},
        {"(65534)@DATE,MDYX", "JUN 3, 2080"},
        {"((\"6/30/89\"@DAY#,MDY) + 1)@DATE,MDY", "07/01/89"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calc(c.typed), c.shown) << c.typed;
    }
}

// The clock is fixed so that the results do not depend on the day of the run. 30 June 1989 is day
// 32323, which is 180 days after 1 January, day 32143.
TEST_F(CalcTest, TodayIsTheSystemDate) {
    DosDateTime fixed{1989, 6, 30, 5, 12, 0, 0, 0};
    dos_fix_date_time(&fixed);
    EXPECT_EQ(calc("@TODAY#"), "32323");
    EXPECT_EQ(calc("(@TODAY#) - 32143"), "180");
    EXPECT_EQ(calc("@TODAY# - 32143"), "32323");  // the rest belongs to the @-word
    DosDateTime later{2026, 12, 22, 2, 0, 0, 0, 0};
    dos_fix_date_time(&later);
    EXPECT_EQ(calc("(@TODAY#)@DATE,YMD-"), "26-12-22");
    // The fixture makes no such call in its own set-up or tear-down, and fixed and later are
    // locals that end with this test.
    dos_fix_date_time(nullptr);
}

TEST_F(CalcTest, RandomNumbersRepeatFromTheStart) {
    std::string first = calc("@RANDOM#");
    EXPECT_EQ(first, "0.0012513");  // 41 / 32767
    std::string second = calc("@RANDOM#");
    // Without this check a generator that always returned the same value would pass the repeat
    // test below.
    EXPECT_NE(second, first);
    // Restarting the calculator must also restart the sequence, so the same two values have to
    // come back in the same order.
    reset_calculator();
    EXPECT_EQ(calc("@RANDOM#"), first);
    EXPECT_EQ(calc("@RANDOM#"), second);
    for (int i = 0; i < 1000; ++i) {
        // std::stod throws if the shown text does not begin with a number, which fails the test as
        // well.
        double v = std::stod(calc("@RANDOM#"));
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
    }
}

}  // namespace
