// The expression compiler: a tokenizer and a shunting-yard pass that turn an expression text
// into a postfix list of items packed into a caller's token-text area.
//
// Item forms (each a zero-terminated string whose first character tells its kind):
//   "text     '"' then the text of a literal or of a word that names nothing
//   ?text     sounds-like pattern          ~text   contains pattern
//   [n        field reference: n is one byte, the field index + 1 (0 when no field matched)
//   #\x7f     the record number
//   @...      an @-word, from the "@" up to the next ")" of the expression
//   + - ...   an operator, its character alone ({ is <=, } is >=, ! is !=)
// Numbers are plain text items; the evaluator converts them when an operator needs a number.
//
// The compiler rewrites the expression in place as it reads it ("<=" becomes "{ ", ">="
// "} ", "!=" "! ", an apostrophe that opens a literal becomes '"'). It never fails: unknown
// words become text, surplus parentheses are dropped. When the list (MAX_POSTFIX_ITEMS) or
// the area is full, the items that follow are left out.
#pragma once

constexpr int MAX_POSTFIX_ITEMS = 140;
constexpr int TOKEN_AREA_SIZE = 2800;
constexpr int MAX_PENDING_OPERATORS = 141;
constexpr int MAX_WORD_LENGTH = 80;     // longer words are cut
constexpr int MAX_LITERAL_LENGTH = 64;  // longer literals are cut
constexpr char RECORD_NUMBER_MARK = 127;

// The compiled expression: items in evaluation order, ended by a null.
struct Postfix {
    const char* items[MAX_POSTFIX_ITEMS + 1];
    int count;
};

// Compiles expression (modified in place) into list; the items live in area.
void compile_expression(char* expression, Postfix& list, char* area, int area_size);
