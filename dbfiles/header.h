// Loading a header file NAME.HDR into database_header (dbfiles/database.h), with the
// checks of the format's limits.
//
// load_header reads with read_text_line: identification line at most 90 characters, name
// lines 1681 (the first 65 count), numeric lines 66, the first screen line 1681 and further
// ones 90. Fields loaded before an error stay in the header, and a header without a screen
// section always gets the default screen, so what was read can still be shown.
#pragma once

#include "dbfiles/format.h"

enum HeaderResult {
    HEADER_OK = 0,               // loaded
    HEADER_NOT_OPENED = 1,       // the file cannot be opened
    HEADER_BAD_FIELD = 2,        // a field's row, column or window length is out of range
    HEADER_BAD_LENGTH = 3,       // a field length or the record length is out of range
    HEADER_TOO_MANY_FIELDS = 4,  // more than MAX_FIELDS field definitions
    HEADER_READ_FAILED = 5,      // a read failed: what was read may not be the whole header
    HEADER_NO_MEMORY = 6,        // the loader's line buffer cannot be had
};

constexpr int MAX_FIELD_LENGTH = 254;  // length of every field but the last
// The last field's bound: the field-input buffers hold 1665 characters.
constexpr int MAX_LAST_FIELD_LENGTH = MAX_WINDOW_LENGTH;
constexpr int HEADER_WORK_SIZE = 1683;  // the loader's line buffer

// Loads base_name + ".HDR" into database_header. Shows nothing: the caller tells the user
// ("Can't open " + the name for HEADER_NOT_OPENED, "Invalid HDR file|Please investigate" for
// codes 2 to 4, the read notice for HEADER_READ_FAILED, whose reason the record I/O keeps:
// dbfiles/records.h).
HeaderResult load_header(const char* base_name);
// The same into any header.
HeaderResult load_header(const char* base_name, DatabaseHeader& header);

// A signed decimal as the format writes numbers (the counter, the numeric lines): leading
// blanks, an optional sign, digits up to the first other character; 0 without digits. Sets
// *end (unless end is null) behind what was read. Values beyond the 32-bit range stay beyond
// it (callers hold them to their own range).
long long read_header_number(const char* text, const char** end = nullptr);

// Replaces the header's screen image with blanks and each field's name written in front of
// its data position.
void build_default_screen(DatabaseHeader& header);
