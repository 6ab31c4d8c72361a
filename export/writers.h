// The formats of an export: a row writer takes the table's columns once, then one row per
// record in the order of the data file, then finish (the output is whole) or abandon (no
// output is left). Values come as the bytes of the record, trailing blanks already removed
// where asked; the writer turns them into UTF-8 through the code page.
//
// Every format has the same columns, in this order: the record's number when asked (always
// in SQLite), the fields, the deleted flag when asked.
//   CSV (RFC 4180): a header row of the names; a value in double quotes when it holds a
//     comma, a double quote (doubled inside), CR or LF; CR LF behind every row. The flag is
//     1 or 0. A row of a single empty value is written as "" so that it is not a blank line.
//   JSON Lines: one object per row, the names as keys; numbers and the flag (true or false)
//     as JSON values; LF behind every object.
//   SQLite: one table, record INTEGER, one TEXT column per field, deleted INTEGER (1 or 0).
//     The table is created and filled in one transaction, so it is there whole or not at
//     all. A table of the name that exists is refused unless replace, which drops it in the
//     same transaction.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/code_page.h"
#include "export/text_output.h"

enum class Format { Csv, Jsonl, Sqlite };

// What columns the rows carry beside the fields.
struct ExportLayout {
    bool numbers = false;  // the record's number
    bool deleted = false;  // the deleted flag
};

class RowWriter {
  public:
    virtual ~RowWriter() = default;
    // The table and its field columns (UTF-8). False when it cannot be started (error()).
    virtual bool begin(const std::string& table, const std::vector<std::string>& fields) = 0;
    // One record: its number from 1, its flag, and each field's bytes.
    virtual bool row(uint32_t number, bool deleted, const char* const* values,
                     const int* lengths) = 0;
    virtual bool finish() = 0;
    virtual void abandon() = 0;
    // What failed, in words.
    virtual std::string error() const = 0;
};

std::unique_ptr<RowWriter> csv_writer(TextOutput& out, const CodePage& page, ExportLayout layout);
std::unique_ptr<RowWriter> jsonl_writer(TextOutput& out, const CodePage& page, ExportLayout layout);
// Into the open database db; replace: an existing table of the name is dropped.
std::unique_ptr<RowWriter> sqlite_writer(sqlite3* db, const CodePage& page, ExportLayout layout,
                                         bool replace);

// A name as SQLite quotes an identifier: in double quotes, each one inside doubled.
std::string sql_identifier(const std::string& name);
