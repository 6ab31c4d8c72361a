// Tokenizer and shunting-yard compiler.
//
// The tokenizer walks the expression once, left to right, with one flag: whether an operand
// is expected next (true at the start and after every operator except ")"). A "+" or "-"
// where an operand is expected starts a signed word instead of being an operator. Words run
// up to the next operator character or "@"; blanks inside them stay part of the word. An "@"
// ends a word so that a date or lookup word can follow its operand directly, as in
// 32323 @DATE,MDY.
//
// Pending operators wait on a stack of MAX_PENDING_OPERATORS; a push onto a full stack
// replaces its top, so the stack never grows past that depth. "(" is never popped by an
// arriving operator; ")" pops down to its "(" and drops it; a ")" with nothing to match is
// pushed like an operator and ignored when it reaches the list.
#include "calc/compiler.h"

#include <cstring>

#include "calc/operators.h"
#include "dbfiles/field_name.h"

namespace {

struct Compiler {
    char* text;                           // the expression, rewritten in place
    int pos;                              // next character to read
    bool expecting;                       // an operand is expected next
    Postfix* list;                        // output
    char* area;                           // token-text area
    int area_size;                        // its size in bytes
    int used;                             // bytes of the area taken by items
    bool full;                            // the list or the area ran out: later items are left out
    char pending[MAX_PENDING_OPERATORS];  // operator stack
    int depth;                            // entries on it
};

// Appends the item type + text[0 .. length) to the list.
void emit(Compiler& c, char type, const char* text, int length) {
    if (c.full || c.list->count >= MAX_POSTFIX_ITEMS || c.used + length + 2 > c.area_size) {
        c.full = true;
        return;
    }
    char* item = c.area + c.used;
    item[0] = type;
    std::memcpy(item + 1, text, static_cast<size_t>(length));
    item[length + 1] = 0;
    c.used += length + 2;
    c.list->items[c.list->count++] = item;
}

// An operator leaves the stack: parentheses are dropped, the rest become items.
void emit_operator(Compiler& c, char op) {
    if (op != '(' && op != ')') {
        emit(c, op, "", 0);
    }
}

void push_operator(Compiler& c, char op) {
    if (c.depth >= MAX_PENDING_OPERATORS) {
        c.pending[c.depth - 1] = op;
    } else {
        c.pending[c.depth++] = op;
    }
}

int precedence(char op) {
    const CalcOperator* entry = find_operator(op);
    return entry != nullptr ? entry->precedence : 0;
}

// Must the pending operator top leave the stack before token is handled?
bool pops_before(char top, char token) {
    if (top == '(') {
        return false;
    }
    if (token == ')') {
        return true;
    }
    return token != '(' && precedence(top) >= precedence(token);
}

void handle_operator(Compiler& c, char token) {
    while (c.depth > 0 && pops_before(c.pending[c.depth - 1], token)) {
        emit_operator(c, c.pending[--c.depth]);
    }
    if (token == ')' && c.depth > 0) {
        --c.depth;  // its "("
    } else {
        push_operator(c, token);
    }
}

bool ends_word(char ch) {
    return ch != 0 && std::strchr("!%&()*/<=>^{|}+-@", ch) != nullptr;
}

void emit_field(Compiler& c, int field) {
    char index = static_cast<char>(field + 1);
    emit(c, '[', &index, field >= 0 ? 1 : 0);
}

// word: the text from the current position to the word's end; its first character is
// always taken. Returns its length, at most MAX_WORD_LENGTH (the rest is skipped).
int read_word(Compiler& c, char* word) {
    int length = 0;
    bool first = true;
    while (c.text[c.pos] != 0 && (first || !ends_word(c.text[c.pos]))) {
        if (length < MAX_WORD_LENGTH) {
            word[length++] = c.text[c.pos];
        }
        ++c.pos;
        first = false;
    }
    word[length] = 0;
    return length;
}

// A literal opened by type at the current position (already rewritten to '"' when it was an
// apostrophe): up to the next character equal to the opener or '"', which is skipped.
void read_literal(Compiler& c, char type) {
    char literal[MAX_LITERAL_LENGTH];
    int length = 0;
    ++c.pos;
    while (c.text[c.pos] != 0 && c.text[c.pos] != type && c.text[c.pos] != '"') {
        if (length < MAX_LITERAL_LENGTH) {
            literal[length++] = c.text[c.pos];
        }
        ++c.pos;
    }
    if (c.text[c.pos] != 0) {
        ++c.pos;
    }
    emit(c, type, literal, length);
}

// An operand starting at the current position.
void read_operand(Compiler& c) {
    char& first = c.text[c.pos];
    if (first == '\'') {
        first = '"';
    }
    if (first == '"' || first == '?' || first == '~') {
        read_literal(c, first);
        c.expecting = false;
        return;
    }
    if (first == '@') {
        const char* close = std::strchr(c.text + c.pos, ')');
        if (close == nullptr) {
            ++c.pos;  // a lone "@" is skipped
            return;
        }
        int length = static_cast<int>(close - (c.text + c.pos));
        emit(c, '@', c.text + c.pos + 1, length - 1);
        c.pos += length;
        c.expecting = false;
        return;
    }
    char type = 0;
    if (first == '#' || first == '[') {
        type = first;
        ++c.pos;
    }
    char word[MAX_WORD_LENGTH + 1];
    int length = read_word(c, word);
    c.expecting = false;
    if (type == '[') {
        emit_field(c, find_field_by_name(word));
    } else if (word[0] >= '0' && word[0] <= '9') {
        emit(c, '"', word, length);
    } else if (type == '#') {
        emit(c, '#', &RECORD_NUMBER_MARK, 1);
    } else {
        int field = find_field_by_name(word);
        if (field >= 0) {
            emit_field(c, field);
        } else {
            emit(c, '"', word, length);
        }
    }
}

}  // namespace

void compile_expression(char* expression, Postfix& list, char* area, int area_size) {
    Compiler c{};
    c.text = expression;
    c.expecting = true;
    c.list = &list;
    c.area = area;
    c.area_size = area_size;
    list.count = 0;

    for (;;) {
        while (c.text[c.pos] == ' ') {
            ++c.pos;
        }
        char ch = c.text[c.pos];
        if (ch == 0) {
            break;
        }
        switch (ch) {
            case '<':
            case '>':
                if (c.text[c.pos + 1] == '=') {
                    c.text[c.pos] = ch == '<' ? '{' : '}';
                    c.text[c.pos + 1] = ' ';
                    continue;  // read again as { or }
                }
                [[fallthrough]];
            case '(':
            case '%':
            case '&':
            case '*':
            case '^':
            case '{':
            case '|':
            case '}':
            case '=':
            case '/':
                ++c.pos;
                handle_operator(c, ch);
                c.expecting = true;
                break;
            case '!':
                if (c.text[c.pos + 1] == '=') {
                    c.text[c.pos + 1] = ' ';
                }
                ++c.pos;
                handle_operator(c, ch);
                c.expecting = true;
                break;
            case ')':
                ++c.pos;
                handle_operator(c, ch);
                c.expecting = false;
                break;
            case '+':
            case '-':
                if (!c.expecting) {
                    ++c.pos;
                    handle_operator(c, ch);
                    c.expecting = true;
                    break;
                }
                read_operand(c);
                break;
            default:
                read_operand(c);
                break;
        }
    }
    while (c.depth > 0) {
        emit_operator(c, c.pending[--c.depth]);
    }
    list.items[list.count] = nullptr;
}
