// Expressions as the user types them at the calculator, and what it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calc/compiler.h"
#include "calc_fixture.h"

namespace {

struct Case {
    const char* typed;
    const char* shown;
};

void expect_all(const Case* cases, size_t count, std::string (*calc)(const char*)) {
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(calc(cases[i].typed), cases[i].shown) << "typed: " << cases[i].typed;
    }
}

TEST_F(CalcTest, ArithmeticPrecedenceAndSigns) {
    static const Case cases[] = {
        {"2+3*4", "14"},
        {"(2+3)*4", "20"},
        {"2*(3+4)", "14"},  // an opening parenthesis pops nothing
        {"2^3^2", "64"},    // left to right
        {"10-2-3", "5"},
        {"-5+2", "-3"},  // the leading minus belongs to the number
        {"2--3", "5"},   // a sign after an operator
        {"1E-5", "-4"},  // the word 1E, then minus 5
        {"3/0", "0"},
        {"16/2", "8"},  // 8.0000000 shows as 8
        {"5/2", "2.5"},
        {"7 % 3", "1"},
        {"-7 % 3", "-1"},  // the remainder takes the sign of the left value
        {"2 ^ 10", "1024"},
        {"5 % 0", "0"},  // no number: 0 as for a division by 0
        {"-8 ^ 0.5", "0"},
        {"0 * -1", "0"},  // never "-0"
        {"3 *", "3"},     // the initial 1 is the missing left operand
        {"", "1"},        // an empty pair of parentheses gives the initial 1
        {"*", "0"},       // no value below the initial one: an empty text
        {"+", "+"},       // a sign where an operand is expected: a word
        {"((2+3)", "5"},  // surplus parentheses are dropped
        {"2+3))*4", "20"},
        {"$1,234.50 + 0", "1234.5"},
        {"\"12.50-\" + 0", "-12.5"},  // a trailing minus marks a negative amount
    };
    expect_all(cases, std::size(cases), calc);
}

TEST_F(CalcTest, ComparisonsOfTextsAndNumbers) {
    static const Case cases[] = {
        {"1 = 1.0", "0"},    // two texts
        {"1+0 = 1.0", "1"},  // one side is a number
        {"5 < -3", "0"},     // the minus after < is a sign
        {"-3 < 5+0", "1"},
        {"ABC = AB", "1"},  // prefix match
        {"AB = ABC", "0"},
        {"ABC > AB", "0"},
        {"ABC >= AB", "1"},
        {"AB <= ABC", "1"},
        {"AB != ABC", "1"},
        {"SM_TH = smith", "1"},
        {"smith = \"SMITH\"", "1"},
        {"SMITH = ?SMYTH\"", "1"},
        {"SMITH = ?JONES\"", "0"},
        {"SMITH = ~MIT\"", "1"},
        {"SMITH = ~XYZ\"", "0"},
        {"\"\" = ~A\"", "0"},  // an empty text contains nothing
        {"5 & 5", "0"},        // untyped numbers are texts, true only when they begin with 1
        {"1 & 1", "1"},
        {"0 | 1", "1"},
        {"(2>1) & (3>2)", "1"},
        {"5+0 & 1", "1"},  // numeric mode
        {"0+0 | 0", "0"},
    };
    expect_all(cases, std::size(cases), calc);
}

TEST_F(CalcTest, CaseFindMakesTextComparisonsExact) {
    case_find = 1;
    EXPECT_EQ(calc("smith = SMITH"), "0");
    EXPECT_EQ(calc("SMITH = SM_TH"), "1");
    EXPECT_EQ(calc("S_ITH = SMITH"), "0");  // only the pattern's _ is a wildcard
}

TEST_F(CalcTest, LiteralsAndWords) {
    static const Case cases[] = {
        {"'abc'", "abc')"},  // an apostrophe literal runs to the next double quote
        {"\"abc\"", "abc"},
        {"?abc?", "abc"},              // a pattern operand shows its text
        {"\"89.06.30\"", "89.06.30"},  // texts keep their zeros
        {"v1.0", "v1.0"},
        {"  padded  ", "padded  "},  // leading blanks are skipped; a word keeps its blanks
        {"#", "1"},                  // record number without a current record
    };
    expect_all(cases, std::size(cases), calc);
}

TEST_F(CalcTest, FieldOperands) {
    add_field("NAME", 10);
    add_field("AMOUNT#", 6);
    add_field("CODE#X", 3);
    // Without a current record fields are empty texts (numbers: 0).
    EXPECT_EQ(calc("NAME"), "");
    EXPECT_EQ(calc("[AMOUNT#] + 2"), "2");
    EXPECT_EQ(calc("[NOSUCH]"), "");

    const std::string record = std::string("SMITH     ") + "  12.5" + "7  " + "\r";
    calc_record.fields[0] = record.c_str();
    calc_record.fields[1] = record.c_str() + 10;
    calc_record.fields[2] = record.c_str() + 16;
    calc_record.index = 4;
    EXPECT_EQ(calc("NAME"), "SMITH     ");
    EXPECT_EQ(calc("[NAME] = ?SMYTH\""), "1");
    EXPECT_EQ(calc("[NAME] = ~MIT\""), "1");
    EXPECT_EQ(calc("[NAME] = ~XYZ\""), "0");
    EXPECT_EQ(calc("AMOUNT# * 2"), "25");
    EXPECT_EQ(calc("[AMOUNT#] = 12.5"), "1");  // numeric field: numeric mode
    EXPECT_EQ(calc("[CODE#X] = 7.0"), "0");    // not a numeric field: texts
    EXPECT_EQ(calc("#abc"), "5");              // the record number counts from 1
    EXPECT_EQ(calc("#5"), "5");                // a digit after # is a text
}

TEST(NumericFieldName, HashFollowedByBlankOrAtTwelve) {
    struct NameCase {
        const char* name_line;
        bool numeric;
    } cases[] = {
        {"AMOUNT#      ", true},   {"AMOUNT#X     ", false}, {"ABCDEFGHIJK#:MASK:", true},
        {"ABCDEFGHIJKL #", false}, {"A#B #        ", false}, {"NOHASH       ", false},
        {"TOTAL#", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_numeric_name(c.name_line), c.numeric) << c.name_line;
    }
}

TEST(TextToNumber, KeepsNumberCharactersOnly) {
    struct NumberCase {
        const char* text;
        double value;
    } cases[] = {
        {"12.50-", -12.5},
        {"$1,234.50", 1234.5},
        {"12/31", 12.31},
        {"10:30", 10.3},
        {"1_5", 1.5},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"1e3", 1000},
        {"1E", 1},
        {"1.2.3", 1.2},
        {"1e-999", 0},
        {"  -4 ", -4},
        {"-5-", 5},
        // only the first 65 characters are looked at
        {"                                                                 5", 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(text_to_number(c.text), c.value) << c.text;
    }
    EXPECT_TRUE(std::isinf(text_to_number("1e999")));
}

TEST(CompareText, PrefixWithWildcard) {
    struct CompareCase {
        const char* left;
        const char* pattern;
        int sign;  // of the result
    } cases[] = {
        {"ABC", "AB", 0},      {"AB", "ABC", -1},     {"ABD", "ABC", 1}, {"smith", "SMITH", 0},
        {"SMITH", "SM_TH", 0}, {"S_ITH", "SMITH", 0}, {"SM", "SM_", -1}, {"", "", 0},
        {"abc", "", 0},        {"\xe9", "A", 1},  // bytes above 127 compare unsigned
    };
    for (const auto& c : cases) {
        int v = compare_text(c.left, c.pattern);
        EXPECT_EQ((v > 0) - (v < 0), c.sign) << c.left << " vs " << c.pattern;
    }
}

TEST(SoundsLikeCode, LetterAndThreeDigits) {
    struct CodeCase {
        const char* text;
        const char* code;
    } cases[] = {
        {"SMITH", "S530"},   {"smyth", "S530"}, {"PFISTER", "P123"},  {"ASHCRAFT", "E226"},
        {"o'brien", "O165"}, {"Lee", "L000"},   {"Xavier", "K160"},   {"cat", "K300"},
        {"AB1C", "E100"},    {"", "X000"},      {"Van-Dyke", "F532"}, {"Ng", "N200"},
    };
    for (const auto& c : cases) {
        char code[5];
        sounds_like_code(c.text, code);
        EXPECT_STREQ(code, c.code) << c.text;
    }
}

TEST_F(CalcTest, DecimalsRewriteTheResultAsANumber) {
    char result[40];
    EXPECT_EQ(evaluate_expression("(2/3)", result, sizeof result, 2), '#');
    EXPECT_STREQ(result, "0.67");
    evaluate_expression("(2/3)", result, sizeof result, 0);
    EXPECT_STREQ(result, "1");
    evaluate_expression("(abc)", result, sizeof result, 3);
    EXPECT_STREQ(result, "0.000");
    EXPECT_EQ(evaluate_expression("(abc)", result, sizeof result, -1), '"');
    EXPECT_STREQ(result, "abc");
}

TEST_F(CalcTest, ShownResultIsCutAndOnlyNumbersLoseZeros) {
    // 2^240 has 73 digits: the cut leaves no point, so its zeros stay.
    EXPECT_EQ(calc("2^240"), "17668470647783843295832975007429185158274838968756189581216062012");
    char text[] = "v1.0";
    shape_result(text, TYPE_TEXT);
    EXPECT_STREQ(text, "v1.0");
    char number[] = "100.0000000";
    shape_result(number, TYPE_NUMBER);
    EXPECT_STREQ(number, "100");
}

TEST(CompileExpression, RewritesOperatorsInPlace) {
    char text[] = "(a<=b>=c!='e)";
    char area[TOKEN_AREA_SIZE];
    Postfix list;
    compile_expression(text, list, area, sizeof area);
    EXPECT_STREQ(text, "(a{ b} c! \"e)");
    std::string items;
    for (int i = 0; list.items[i] != nullptr; ++i) {
        items += std::string(list.items[i]) + " ";
    }
    // ((a <= b) >= c) != "e)": the literal runs to the end
    EXPECT_EQ(items, "\"a \"b { \"c } \"e) ! ");
}

}  // namespace
