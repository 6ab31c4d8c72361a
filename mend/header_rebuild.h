// Rebuilding a lost or damaged header from what the data file and the index file still say.
//
// The data file's records all end in a carriage return at the same distance: the record
// length. An index file of one entry per record (the end entry included) gives the field
// count (an entry is 2 x fields + 2 bytes) and keeps the first two characters of every field
// of its record, from which the field offsets are solved over all entries. Without a usable
// index the field boundaries are guessed from column statistics: blank padding at the end of
// a field, a change of the kind of character, columns that hold one character in every
// record (the "/" of a date) lying inside a field.
//
// What cannot be known (names, attribute clauses, the entry screen) is given as a new header
// would have it: names FIELD01, FIELD02, ..., each field at its default row and column
// (default_field_row/column), no screen section (the loader builds the default screen).
//
// Offsets count from 0 in the record; the record length includes the carriage return. The
// inference works on bytes in memory and shows nothing; the file functions return values
// that the caller turns into messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dbfiles/format.h"

// What the record length and the layout were found from, or why not.
enum class LayoutResult {
    Found,             // layout holds the inferred layout
    NoCarriageReturn,  // the data file holds no carriage return: no record length at all
    NoAgreement,       // no distance between carriage returns that most records agree on
    RecordTooLong,     // the records agree on a length beyond MAX_RECORD_LENGTH
    NoField,           // the records hold nothing but their carriage return
};

enum class LayoutSource {
    Index,    // field count and offsets from the index entries
    Columns,  // field boundaries from column statistics
};

struct InferredLayout {
    int record_length = 0;         // carriage return included (also set for RecordTooLong)
    int field_count = 0;           // 1 to MAX_FIELDS
    int offsets[MAX_FIELDS] = {};  // first character of each field, strictly increasing from 0
    int lengths[MAX_FIELDS] = {};  // characters of each field; they add up to record_length - 1
    LayoutSource source = LayoutSource::Columns;
    uint32_t records = 0;          // whole records of record_length in the data file
    uint32_t agreeing = 0;         // of them, the records that end in a carriage return
    uint32_t entries = 0;          // index entries the offsets were solved over (source Index)
    uint32_t entries_matched = 0;  // entries whose every field pair the offsets explain
};

// Infers the layout of the data file's bytes; index is null when there is no index file.
LayoutResult infer_layout(std::string_view data, const std::string_view* index,
                          InferredLayout& layout);

// The header text the loader (dbfiles/header.h) reads back as the layout: the identification
// line with the title "Rebuilt from " + data_file_name, and a name line and a numeric line
// per field. Lines end in CR LF.
std::string rebuilt_header_text(const InferredLayout& layout, const char* data_file_name);

// Reads a whole file named by its DOS name. 0, or -1 (errno as the system left it).
int read_whole_file(const char* dos_name, std::string& bytes);

enum class HeaderWrite {
    Written,       // the new header is on disk under its name
    BackupFailed,  // the existing header could not be kept: nothing was written
    WriteFailed,   // the new header could not be written: the old one (if any) is unchanged
};

// Writes text as the header file header_name (a DOS name) safely: an existing header is first
// kept as its next numbered backup (named in backup_name, "" when there was none), on disk
// before the new one is written under a temporary name, synced and renamed over it.
HeaderWrite write_rebuilt_header(const char* header_name, const std::string& text,
                                 char* backup_name, int size);
