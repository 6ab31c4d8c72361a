// The Calc hot key and evaluate_expression.
//
// The hot key's buffers (expression, parenthesised expression, result) live only while it
// runs. The expression buffer is the editor's one-line text: 200 characters and its zero.
#include "calc/calculator.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "calc/compiler.h"
#include "calc/dates.h"
#include "calc/evaluator.h"
#include "calc/lookup.h"
#include "editor/editor.h"
#include "input/field_input.h"
#include "input/keys.h"
#include "input/memory.h"
#include "input/note.h"
#include "platform/text.h"
#include "screen/video.h"

namespace {

// The hot key is showing its result. While the expression is edited the editor is active and
// the hot key refuses with its note instead, so the flag is only set once the editor is done.
bool calculator_open = false;

}  // namespace

void shape_result(char* result, char type) {
    if (std::strlen(result) > CALC_RESULT_LENGTH) {
        result[CALC_RESULT_LENGTH] = 0;
    }
    if (type != TYPE_NUMBER || std::strchr(result, '.') == nullptr) {
        return;
    }
    size_t n = std::strlen(result);
    while (n > 0 && result[n - 1] == '0') {
        result[--n] = 0;
    }
    if (n > 0 && result[n - 1] == '.') {
        result[--n] = 0;
    }
}

char evaluate_expression(const char* expression, char* result, size_t size, int decimals) {
    if (size > 0) {
        result[0] = 0;
    }
    std::string text(expression);  // the compiler rewrites its text
    char* area = renew_block(nullptr, TOKEN_AREA_SIZE);
    if (area == nullptr) {
        return 0;
    }
    Postfix list;
    compile_expression(text.data(), list, area, TOKEN_AREA_SIZE);
    char type = run_postfix(list, result, size);
    release_block(area);
    if (type != 0 && decimals >= 0 && decimals <= 9) {
        format_fixed(decimal_value(result), decimals, result, size);
        type = TYPE_NUMBER;
    }
    return type;
}

void calc_hot_key() {
    if (calculator_open || help_topic == 0) {
        return;
    }
    if (editor_running()) {
        show_note("No calc in editor");
        read_key();
        end_note();
        return;
    }
    char* expression = renew_block(nullptr, CALC_BUFFER_SIZE);
    char* enclosed = expression != nullptr ? renew_block(nullptr, CALC_BUFFER_SIZE) : nullptr;
    char* result = enclosed != nullptr ? renew_block(nullptr, CALC_BUFFER_SIZE) : nullptr;
    if (result == nullptr) {
        release_block(enclosed);
        release_block(expression);
        return;
    }

    int row = 0;
    int col = 0;
    get_cursor(row, col);
    int saved_topic = help_topic;
    help_topic = CALC_HELP_TOPIC;

    std::memset(expression, ' ', CALC_EXPRESSION_LENGTH);
    expression[CALC_EXPRESSION_LENGTH] = 0;
    edit_text(" Calc ", expression, 1, CALC_EXPRESSION_LENGTH, 3, 76, 11, 0, 0, 0);
    set_cursor_normal();
    insert_mode = 0;
    calculator_open = true;

    if (cancel_flag == 0) {
        expression[CALC_EXPRESSION_LENGTH] = 0;
        trim_right(expression);
        if (expression[0] != 0) {
            std::snprintf(enclosed, CALC_BUFFER_SIZE, "(%s)", expression);
            char type = evaluate_expression(enclosed, result, CALC_BUFFER_SIZE, -1);
            if (type != 0) {
                shape_result(result, type);
                std::snprintf(paste_buffer, PASTE_SIZE, "%s", result);
                show_note(result);
                read_key();
                end_note();
            }
        }
    }

    release_block(result);
    release_block(enclosed);
    release_block(expression);
    set_cursor(row, col);
    help_topic = saved_topic;
    calculator_open = false;
    forget_lookup_paths();
}

void reset_calculator() {
    calculator_open = false;
    reset_evaluator();
    reset_dates();
}
