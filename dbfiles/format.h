// The header file format of a database NAME: NAME.HDR describes the fields in record order and
// carries the picture of the data-entry screen.
//
// The file is text; a line ends at CR, LF, CR LF or LF CR. Three sections, in this order:
//   1. an optional identification line "TBX[;counter][,title]";
//   2. a pair of lines per field: the name line (columns 1 to 12 the name, attribute clauses
//      from column 13 on) and the numeric line "length[,row[,column[,window length]]]";
//   3. an optional screen section: consecutive lines beginning with "|", one per screen row.
//
// Screen rows and columns count from 1 at the top left of the display. Record offsets count
// from 0.
#pragma once

#include <cstdint>

constexpr int MAX_FIELDS = 70;
constexpr int FIELD_NAME_LENGTH = 12;  // the name is the first 12 characters of the line
constexpr int NAME_LINE_LENGTH = 65;   // characters of a name line that are kept
constexpr int MAX_TITLE_LENGTH = 60;
constexpr int MAX_RECORD_LENGTH = 4000;  // the record's carriage return included
constexpr int MAX_WINDOW_LENGTH = 1665;
constexpr int SCREEN_IMAGE_LENGTH = 1681;  // "|" and 21 rows (3 to 23) of 80 columns
constexpr int SCREEN_IMAGE_COLUMNS = 80;
constexpr int FIRST_SCREEN_ROW = 3;
constexpr int LAST_SCREEN_ROW = 23;

// One field of the record.
struct FieldDescriptor {
    char name_line[NAME_LINE_LENGTH + 1];  // first 65 characters, trailing blanks removed, then
                                           // blank-padded to 65 and terminated
    uint16_t offset;                       // first character in the record, from 0
    int16_t length;                        // characters in the record
    uint16_t row;                          // screen row of the data, 3 to 23
    uint16_t column;                       // screen column of the first data character, 2 to 79
    uint16_t window_length;                // characters the entry screen shows, 1 to 1665
};

// The header of one database.
struct DatabaseHeader {
    char title[MAX_TITLE_LENGTH + 1];  // from the identification line; empty when none
    int32_t counter;                   // number after the ";" of the identification line, or 0
    int field_count;                   // 0 to MAX_FIELDS
    FieldDescriptor fields[MAX_FIELDS];
    int record_length;       // 1 + the sum of the field lengths; at most MAX_RECORD_LENGTH
    int max_field_length;    // largest field length, 0 without fields
    int index_entry_length;  // 2 * field_count + 2
    char screen_image[SCREEN_IMAGE_LENGTH + 1];  // "|" then 80 characters per row from row 3;
                                                 // row y, column x at 1 + (y - 3) * 80 + (x - 1)
};

// Where a field's data stands when its numeric line stops early (field_index from 0): rows
// 3 to 23 in turn, the first 21 fields in column 14, the others in column 54.
inline int default_field_row(int field_index) {
    return FIRST_SCREEN_ROW + field_index % 21;
}
inline int default_field_column(int field_index) {
    return field_index <= 20 ? 14 : 54;
}

// Index in screen_image of the character at screen row y, column x.
inline int screen_image_index(int row, int column) {
    return 1 + (row - FIRST_SCREEN_ROW) * SCREEN_IMAGE_COLUMNS + (column - 1);
}
