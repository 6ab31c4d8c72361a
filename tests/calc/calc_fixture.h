// Shared set-up of the calculator tests: a clean calculator, an optional current database
// layout, and the calculator's way of evaluating and showing an expression.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calc/calculator.h"
#include "calc/evaluator.h"
#include "calc/lookup.h"
#include "dbfiles/database.h"
#include "input/keys.h"
#include "input/library.h"

class CalcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_calculator();
        reset_database();
        reset_lookup();
        reset_library();
    }
    void TearDown() override { SetUp(); }

    // Appends a field of the given name line and length to the current database.
    void add_field(const char* name, int length) {
        DatabaseHeader& h = database_header;
        if (h.record_length == 0) {
            h.record_length = 1;
        }
        FieldDescriptor& f = h.fields[h.field_count];
        std::memset(f.name_line, ' ', NAME_LINE_LENGTH);
        std::memcpy(f.name_line, name, std::strlen(name));
        f.name_line[NAME_LINE_LENGTH] = 0;
        f.offset = static_cast<uint16_t>(h.record_length - 1);
        f.length = static_cast<int16_t>(length);
        h.record_length += length;
        h.field_count++;
    }

    // What the calculator shows for what the user typed.
    static std::string calc(const char* typed) {
        std::string enclosed = std::string("(") + typed + ")";
        char result[CALC_BUFFER_SIZE];
        char type = evaluate_expression(enclosed.c_str(), result, sizeof result, -1);
        shape_result(result, type);
        return result;
    }
};
