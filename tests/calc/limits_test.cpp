// Expressions far beyond what the calculator's window can hold stay inside every buffer of
// the compiler and the evaluator (run under AddressSanitizer to see it).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calc/compiler.h"
#include "calc_fixture.h"

namespace {

std::string repeat(const std::string& part, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) {
        s += part;
    }
    return s;
}

TEST_F(CalcTest, PostfixListKeepsItsFirstItems) {
    char area[TOKEN_AREA_SIZE];
    Postfix list;
    std::string sum = "(" + repeat("1+", 400) + "1)";
    compile_expression(sum.data(), list, area, sizeof area);
    EXPECT_EQ(list.count, MAX_POSTFIX_ITEMS);
    EXPECT_EQ(list.items[MAX_POSTFIX_ITEMS], nullptr);

    // A small area fills before the list does; every item lies inside it.
    std::string words = "(" + repeat("abcdefghij+", 50) + "x)";
    compile_expression(words.data(), list, area, 100);
    EXPECT_GT(list.count, 0);
    EXPECT_LT(list.count, 50);
    EXPECT_EQ(list.items[list.count], nullptr);
    for (int i = 0; i < list.count; ++i) {
        EXPECT_LE(list.items[i] + std::strlen(list.items[i]) + 1, area + 100);
    }
}

TEST_F(CalcTest, LongInputsAreCutNeverOverrun) {
    char result[CALC_BUFFER_SIZE];
    std::string word = "(" + repeat("w", 100) + ")";
    evaluate_expression(word.c_str(), result, sizeof result, -1);
    EXPECT_EQ(std::string(result), repeat("w", MAX_WORD_LENGTH));
    std::string literal = "(\"" + repeat("q", 100) + "\")";
    evaluate_expression(literal.c_str(), result, sizeof result, -1);
    EXPECT_EQ(std::string(result), repeat("q", MAX_LITERAL_LENGTH));
    // A deep nest of parentheses overflows the operator stack, which then keeps its top.
    std::string nest = repeat("(", 300) + "2+3" + repeat(")", 300);
    EXPECT_EQ(calc(nest.c_str()), "5");
    // Sums longer than the list: every item that is kept is evaluated.
    std::string sum = repeat("1+", 400) + "1";
    EXPECT_FALSE(calc(sum.c_str()).empty());
}

TEST_F(CalcTest, ValueLimitsEndTheEvaluationWithAQuestionMark) {
    // Powers of over 300 digits do not fill the area within the list's 140 items.
    EXPECT_NE(calc((repeat("9^323+", 80) + "1").c_str()), "?");
    // More operands than the stack holds.
    std::string operands = repeat("(1)", 160);
    EXPECT_EQ(calc(operands.c_str()), "?");
    // Fewer stay within the limits.
    EXPECT_EQ(calc(repeat("(1)", 100).c_str()), "1");
}

TEST_F(CalcTest, DateWordsCutTheirPoppedValues) {
    // The date text is cut to 27 characters: the year falls off.
    std::string date = "\"6/30/" + std::string(30, ' ') + "89\"@DAY#,MDY";
    EXPECT_EQ(calc(date.c_str()), "0");
    std::string day = "\"" + std::string(30, ' ') + "32323\"@DATE,MDY";
    EXPECT_EQ(calc(day.c_str()), "?");
    // A long @-word ends at the next ")" and is cut into the lookup's parts.
    std::string lookup = "@" + repeat("k", 150) + "," + repeat("d", 150) + ",f,g";
    EXPECT_EQ(calc(lookup.c_str()), "?BAD DB ID");
}

TEST_F(CalcTest, ResultIsCutToTheCallersBuffer) {
    char small[6];
    evaluate_expression("(123456789+0)", small, sizeof small, -1);
    EXPECT_STREQ(small, "12345");
    evaluate_expression("(2/3)", small, sizeof small, 9);
    EXPECT_STREQ(small, "0.666");
}

TEST_F(CalcTest, LongFieldValuesFillTheArea) {
    add_field("BIG", 4000);
    std::string value(4000, 'x');
    calc_record.fields[0] = value.c_str();
    EXPECT_EQ(calc("BIG").size(), static_cast<size_t>(CALC_RESULT_LENGTH));
    EXPECT_EQ(calc("BIG=BIG"), "1");              // the right operand is cut to 1665 characters
    EXPECT_EQ(calc("BIG+BIG+BIG+BIG+BIG"), "?");  // five of them do not fit
}

}  // namespace
