// The formats of an export: see writers.h.
//
// Most values of most databases are plain ASCII: where the code page leaves ASCII as it is, a
// value whose bytes need neither mapping nor quoting is copied as it stands. The test for
// that looks at the bytes in pieces of fixed length, which the compiler turns into vector
// instructions; everything else goes through the format's table, one entry per byte.
#include "export/writers.h"

#include <cstdio>
#include <cstring>

#include "export/columns.h"

namespace {

// The bytes a format copies as they stand once ASCII is itself: printable ASCII but the two
// it has to escape or quote.
__attribute__((target_clones("avx2", "default"))) bool all_plain(const char* text, int count,
                                                                 unsigned char one,
                                                                 unsigned char other) {
    // Whole chunks go first and the second loop takes what is left: of 70 bytes, two chunks cover
    // 0 to 63 and the loop 64 to 69. An empty value enters neither loop and counts as plain.
    constexpr int CHUNK = 32;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    int i = 0;
    for (; i + CHUNK <= count; i += CHUNK) {
        unsigned char bad = 0;
        for (int j = 0; j < CHUNK; ++j) {
            unsigned char b = bytes[i + j];
            // Joined with | instead of ||, so no byte causes a branch; the verdict waits until the
            // whole chunk has been read.
            bad |= static_cast<unsigned char>((b < 32) | (b >= 127) | (b == one) | (b == other));
        }
        if (bad != 0) {
            return false;
        }
    }
    for (; i < count; ++i) {
        unsigned char b = bytes[i];
        if (b < 32 || b >= 127 || b == one || b == other) {
            return false;
        }
    }
    return true;
}

void set_entry(MappedByte& entry, const char* text, size_t n) {
    std::memcpy(entry.bytes, text, n);
    entry.length = static_cast<uint8_t>(n);
}

// ---- CSV --------------------------------------------------------------------------------------

class CsvWriter : public RowWriter {
  public:
    CsvWriter(TextOutput& out, const CodePage& page, ExportLayout layout)
        : out_(out), fast_(page.ascii_same), layout_(layout) {
        for (int b = 0; b < 256; ++b) {
            const MappedByte& m = page.utf8[b];
            plain_[b] = m;
            // Tested on the mapped text, not on b itself, because it is the UTF-8 output that a
            // CSV reader splits. A byte that the code page turns into a comma therefore forces
            // quotes whatever its own value is.
            special_[b] = std::memchr(m.bytes, ',', m.length) != nullptr ||
                          std::memchr(m.bytes, '"', m.length) != nullptr ||
                          std::memchr(m.bytes, '\r', m.length) != nullptr ||
                          std::memchr(m.bytes, '\n', m.length) != nullptr;
            // Only the quote itself holds a quote among single-byte code pages' characters.
            if (m.length == 1 && m.bytes[0] == '"') {
                set_entry(quoted_[b], "\"\"", 2);
            } else {
                quoted_[b] = m;
            }
        }
        // Names arrive as UTF-8, so their tables map a byte to itself and double just the quote.
        // That lets put_text() serve names and values alike, and a character of several bytes
        // comes out unchanged, byte after byte.
        for (int c = 0; c < 256; ++c) {
            set_entry(utf8_[c], reinterpret_cast<const char*>(&c), 1);
            if (c == '"') {
                set_entry(utf8_quoted_[c], "\"\"", 2);
            } else {
                utf8_quoted_[c] = utf8_[c];
            }
        }
    }

    bool begin(const std::string&, const std::vector<std::string>& fields) override {
        fields_ = static_cast<int>(fields.size());
        // Stays empty until a column has been written, so the header never starts with a comma.
        // With numbers, the fields A and B and the deleted flag, the line is
        // RECORD_COLUMN,A,B,DELETED_COLUMN. row() must keep the same order.
        const char* comma = "";
        if (layout_.numbers) {
            out_.put(RECORD_COLUMN, std::strlen(RECORD_COLUMN));
            comma = ",";
        }
        for (const std::string& name : fields) {
            out_.put(comma, std::strlen(comma));
            put_text(name.data(), static_cast<int>(name.size()), utf8_, utf8_quoted_, true);
            comma = ",";
        }
        if (layout_.deleted) {
            out_.put(comma, std::strlen(comma));
            out_.put(DELETED_COLUMN, std::strlen(DELETED_COLUMN));
        }
        out_.put("\r\n", 2);
        return out_.error() == 0;
    }

    bool row(uint32_t number, bool deleted, const char* const* values,
             const int* lengths) override {
        bool first = true;
        if (layout_.numbers) {
            // The largest uint32_t, 4294967295, has ten digits, so 16 bytes hold it with its
            // terminator.
            char text[16];
            int n = std::snprintf(text, sizeof text, "%u", number);
            out_.put(text, static_cast<size_t>(n));
            first = false;
        }
        for (int i = 0; i < fields_; ++i) {
            if (!first) {
                out_.put(",", 1);
            }
            first = false;
            put_value(values[i], lengths[i]);
        }
        if (layout_.deleted) {
            out_.put(first ? "" : ",", first ? 0 : 1);
            out_.put(deleted ? "1" : "0", 1);
            first = false;
        }
        // A lone empty value would make a blank line, which readers skip.
        if (fields_ == 1 && !layout_.numbers && !layout_.deleted && lengths[0] == 0) {
            out_.put("\"\"", 2);
        }
        out_.put("\r\n", 2);
        return out_.error() == 0;
    }

    bool finish() override { return out_.commit(); }
    void abandon() override { out_.abandon(); }
    std::string error() const override { return std::strerror(out_.error()); }

  private:
    void put_value(const char* value, int length) {
        // Failing this test does not mean quotes. A tab is below 32 and so takes the slower way,
        // but put_text() adds quotes only when special_ marks a byte, which it does for text
        // holding a comma, a quote, CR or LF.
        if (fast_ && all_plain(value, length, ',', '"')) {
            out_.put(value, static_cast<size_t>(length));
            return;
        }
        put_text(value, length, plain_, quoted_, false);
    }

    // The text through table, in quotes (through quoted_table) when a byte needs them.
    void put_text(const char* text, int length, const MappedByte* table,
                  const MappedByte* quoted_table, bool utf8) {
        // The quotes go in front of the text, so the need for them has to be known before the
        // first byte is written. special_ describes bytes of the code page; names are UTF-8
        // already and are compared directly.
        bool quote = false;
        for (int i = 0; i < length && !quote; ++i) {
            unsigned char b = static_cast<unsigned char>(text[i]);
            quote = utf8 ? (b == ',' || b == '"' || b == '\r' || b == '\n') : special_[b];
        }
        // Room for the worst case, every byte growing to MAPPED_BYTES, plus the two quotes; the
        // sum must not exceed OUTPUT_BUFFER_BYTES. Nothing else may be put between room() and
        // advance(), since at points to space not yet counted as used. Example: a"b,c becomes
        // "a""b,c".
        char* at = out_.room(static_cast<size_t>(length) * MAPPED_BYTES + 3);
        size_t n = 0;
        if (quote) {
            at[n++] = '"';
        }
        n += map_bytes(quote ? quoted_table : table, text, length, at + n);
        if (quote) {
            at[n++] = '"';
        }
        out_.advance(n);
    }

    TextOutput& out_;
    bool fast_;  // printable ASCII stands for itself
    ExportLayout layout_;
    int fields_ = 0;
    MappedByte plain_[256];        // a byte of a value
    MappedByte quoted_[256];       // ... inside quotes
    bool special_[256];            // the byte's text makes the value need quotes
    MappedByte utf8_[256];         // a byte of a name, already UTF-8
    MappedByte utf8_quoted_[256];  // ... inside quotes
};

// ---- JSON Lines -------------------------------------------------------------------------------

// A byte of UTF-8 text as a JSON string holds it.
void json_entry(MappedByte& entry, const MappedByte& utf8) {
    entry = utf8;
    // Text of several bytes is a character beyond ASCII, which JSON takes as it is. Only a single
    // byte can be a quote, a backslash or a control character.
    if (utf8.length != 1) {
        return;
    }
    unsigned char c = static_cast<unsigned char>(utf8.bytes[0]);
    if (c == '"' || c == '\\') {
        char text[2] = {'\\', static_cast<char>(c)};
        set_entry(entry, text, 2);
    } else if (c < 32) {
        char text[8];
        std::snprintf(text, sizeof text, "\\u%04x", c);
        set_entry(entry, text, 6);
    }
}

// Works byte by byte, which is enough for UTF-8: the bytes of a longer character are 128 or more,
// and json_entry() compares them unsigned, so they pass through unchanged.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        MappedByte same;
        set_entry(same, &c, 1);
        MappedByte escaped;
        json_entry(escaped, same);
        out.append(escaped.bytes, escaped.length);
    }
    return out + "\"";
}

class JsonlWriter : public RowWriter {
  public:
    JsonlWriter(TextOutput& out, const CodePage& page, ExportLayout layout)
        : out_(out), fast_(page.ascii_same), layout_(layout) {
        for (int b = 0; b < 256; ++b) {
            json_entry(table_[b], page.utf8[b]);
        }
    }

    bool begin(const std::string&, const std::vector<std::string>& fields) override {
        keys_.clear();
        // The keys are escaped once here and reused for each row, comma included. Without numbers,
        // the fields A and B give "A":" and then ,"B":" as keys. The key already opens the value's
        // quotes, so row() adds just the closing one. The flag's key opens none, because true and
        // false are bare literals.
        const char* comma = layout_.numbers ? "," : "";
        for (const std::string& name : fields) {
            keys_.push_back(comma + json_string(name) + ":\"");
            comma = ",";
        }
        deleted_key_ = std::string(comma) + json_string(DELETED_COLUMN) + ":";
        // Nothing has been put yet, so there is no output error to report; the first row() will do
        // that.
        return true;
    }

    bool row(uint32_t number, bool deleted, const char* const* values,
             const int* lengths) override {
        out_.put("{", 1);
        if (layout_.numbers) {
            char text[32];
            int n = std::snprintf(text, sizeof text, "\"%s\":%u", RECORD_COLUMN, number);
            out_.put(text, static_cast<size_t>(n));
        }
        for (size_t i = 0; i < keys_.size(); ++i) {
            out_.put(keys_[i]);
            const char* value = values[i];
            int length = lengths[i];
            if (fast_ && all_plain(value, length, '"', '\\')) {
                out_.put(value, static_cast<size_t>(length));
            } else {
                // Worst case again: a value may grow to MAPPED_BYTES for each byte, and
                // map_bytes() writes straight into the buffer. advance() then counts just what was
                // really produced.
                char* at = out_.room(static_cast<size_t>(length) * MAPPED_BYTES + 1);
                out_.advance(map_bytes(table_, value, length, at));
            }
            out_.put("\"", 1);
        }
        if (layout_.deleted) {
            out_.put(deleted_key_);
            out_.put(deleted ? "true" : "false", deleted ? 4 : 5);
        }
        out_.put("}\n", 2);
        return out_.error() == 0;
    }

    bool finish() override { return out_.commit(); }
    void abandon() override { out_.abandon(); }
    std::string error() const override { return std::strerror(out_.error()); }

  private:
    TextOutput& out_;
    bool fast_;  // printable ASCII stands for itself
    ExportLayout layout_;
    MappedByte table_[256];          // a byte of a value inside a JSON string
    std::vector<std::string> keys_;  // before each field's value: ,"NAME":"
    std::string deleted_key_;        // before the flag
};

// ---- SQLite -----------------------------------------------------------------------------------

class SqliteWriter : public RowWriter {
  public:
    SqliteWriter(sqlite3* db, const CodePage& page, ExportLayout layout, bool replace)
        : db_(db), page_(page), fast_(page.ascii_same), layout_(layout), replace_(replace) {}
    ~SqliteWriter() override { abandon(); }

    bool begin(const std::string& table, const std::vector<std::string>& fields) override {
        fields_ = static_cast<int>(fields.size());
        // The write lock is taken at once, so no other connection can create or change the table
        // between the check below and the INSERTs. From here on, a failed begin() leaves open_ set
        // and relies on abandon() to roll back, which also brings back a dropped table.
        if (!exec("BEGIN IMMEDIATE")) {
            return false;
        }
        open_ = true;
        int exists = table_exists(table);
        if (exists < 0) {
            return false;
        }
        if (exists > 0 && !replace_) {
            error_ = "table " + table + " exists (--force replaces it)";
            return false;
        }
        if (exists > 0 && !exec(("DROP TABLE " + sql_identifier(table)).c_str())) {
            return false;
        }
        // The record number is the first column whatever layout_.numbers says, which fixes the
        // parameters: 1 is the number, field i is i + 2, the flag is fields_ + 2. With two fields
        // and the flag the statement ends in VALUES (?, ?, ?, ?).
        std::string create = "CREATE TABLE " + sql_identifier(table) + " (" +
                             sql_identifier(RECORD_COLUMN) + " INTEGER";
        std::string insert = "INSERT INTO " + sql_identifier(table) + " VALUES (?";
        for (const std::string& name : fields) {
            create += ", " + sql_identifier(name) + " TEXT";
            insert += ", ?";
        }
        if (layout_.deleted) {
            create += ", " + sql_identifier(DELETED_COLUMN) + " INTEGER";
            insert += ", ?";
        }
        if (!exec((create + ")").c_str())) {
            return false;
        }
        // Prepared after the CREATE, since SQLite resolves the table's name while preparing.
        if (sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &insert_, nullptr) != SQLITE_OK) {
            error_ = sqlite3_errmsg(db_);
            return false;
        }
        return true;
    }

    bool row(uint32_t number, bool deleted, const char* const* values,
             const int* lengths) override {
        // Sized for the whole row before anything is bound: growing scratch_ inside the loop could
        // move it and leave earlier bindings pointing at freed memory. The extra byte per field
        // keeps the buffer from being empty, so an empty value is bound as empty text and not
        // through a null pointer, which SQLite takes as NULL.
        size_t needed = 0;
        for (int i = 0; i < fields_; ++i) {
            needed += static_cast<size_t>(lengths[i]) * MAPPED_BYTES + 1;
        }
        if (scratch_.size() < needed) {
            scratch_.resize(needed);
        }
        sqlite3_bind_int64(insert_, 1, number);
        char* at = scratch_.data();
        for (int i = 0; i < fields_; ++i) {
            // The value is bound where it stands, the record or the scratch, until the step.
            if (fast_ && all_plain(values[i], lengths[i], 0x7f, 0x7f)) {
                sqlite3_bind_text(insert_, i + 2, values[i], lengths[i], SQLITE_STATIC);
            } else {
                size_t n = map_bytes(page_.utf8, values[i], lengths[i], at);
                sqlite3_bind_text(insert_, i + 2, at, static_cast<int>(n), SQLITE_STATIC);
                at += n;
            }
        }
        if (layout_.deleted) {
            sqlite3_bind_int(insert_, fields_ + 2, deleted ? 1 : 0);
        }
        int stepped = sqlite3_step(insert_);
        // Without the reset the next row could not bind its values. The bindings outlive it, but
        // the next row replaces them before it steps, so the old pointers are not read again.
        sqlite3_reset(insert_);
        if (stepped != SQLITE_DONE) {
            error_ = sqlite3_errmsg(db_);
            return false;
        }
        return true;
    }

    bool finish() override {
        // Cleared after finalizing, so that a later abandon() passes a null statement, which
        // SQLite ignores. If the COMMIT fails, open_ stays true and abandon() still rolls back.
        sqlite3_finalize(insert_);
        insert_ = nullptr;
        if (!exec("COMMIT")) {
            return false;
        }
        open_ = false;
        return true;
    }

    void abandon() override {
        sqlite3_finalize(insert_);
        insert_ = nullptr;
        if (open_) {
            // Called directly instead of through exec(), so a failing ROLLBACK cannot overwrite
            // the message of the error that led here.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            open_ = false;
        }
    }

    std::string error() const override { return error_; }

  private:
    bool exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            // SQLite allocates the message, so it is copied into error_ before sqlite3_free()
            // releases it.
            error_ = message != nullptr ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            return false;
        }
        return true;
    }

    // 1 when a table (or anything else) of the name exists, names compared as SQLite does,
    // 0 when none, -1 when that cannot be told (error_).
    int table_exists(const std::string& table) {
        sqlite3_stmt* query = nullptr;
        const char* sql = "SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE";
        if (sqlite3_prepare_v2(db_, sql, -1, &query, nullptr) != SQLITE_OK) {
            error_ = sqlite3_errmsg(db_);
            return -1;
        }
        // Bound as a plain string to compare with, so the name must not go through
        // sql_identifier() here.
        sqlite3_bind_text(query, 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
        int stepped = sqlite3_step(query);
        // Finalized before the result is judged, on every path: a SELECT still open on this
        // connection would make the DROP TABLE in begin() fail.
        sqlite3_finalize(query);
        if (stepped != SQLITE_ROW && stepped != SQLITE_DONE) {
            error_ = sqlite3_errmsg(db_);
            return -1;
        }
        return stepped == SQLITE_ROW ? 1 : 0;
    }

    // Borrowed: the writer ends its own statement and transaction but never closes the connection.
    sqlite3* db_;
    // Held by reference and read for each mapped value, so the code page must outlive the writer.
    const CodePage& page_;
    bool fast_;  // printable ASCII stands for itself
    ExportLayout layout_;
    bool replace_;  // a table of the name is dropped first
    int fields_ = 0;
    bool open_ = false;               // the transaction is open
    sqlite3_stmt* insert_ = nullptr;  // the row's INSERT
    std::vector<char> scratch_;       // the mapped values of one row
    std::string error_;
};

}  // namespace

// Doubling the inner quotes keeps a name from ending its identifier early: a"b becomes "a""b".
// This also lets names with spaces or SQL keywords be used as they are.
std::string sql_identifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

// The writer keeps a reference to out, which must outlive it, but copies what it needs of page
// into its own tables.
std::unique_ptr<RowWriter> csv_writer(TextOutput& out, const CodePage& page, ExportLayout layout) {
    return std::make_unique<CsvWriter>(out, page, layout);
}

std::unique_ptr<RowWriter> jsonl_writer(TextOutput& out, const CodePage& page,
                                        ExportLayout layout) {
    return std::make_unique<JsonlWriter>(out, page, layout);
}

std::unique_ptr<RowWriter> sqlite_writer(sqlite3* db, const CodePage& page, ExportLayout layout,
                                         bool replace) {
    return std::make_unique<SqliteWriter>(db, page, layout, replace);
}
