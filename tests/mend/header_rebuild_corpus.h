// Databases as users keep them, for the header rebuild's tests: fields of names, streets,
// towns, post codes, amounts, counts, dates, codes, yes/no flags and notes, left-aligned and
// blank-padded as the entry screen stores them, with the data file and the index file a
// repair writes (records, end marker, one entry per record and the end entry).
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dbfiles/format.h"
#include "dbfiles/index.h"
#include "dbfiles/records.h"
#include "mend/header_rebuild.h"

namespace corpus {

enum class Kind { Name, Street, Town, PostCode, Amount, Count, Date, Code, Flag, Notes };

inline const char* kind_name(Kind k) {
    static const char* const NAMES[] = {"name",  "street", "town", "post code", "amount",
                                        "count", "date",   "code", "flag",      "notes"};
    return NAMES[static_cast<int>(k)];
}

struct Field {
    Kind kind;
    int length;
};

struct Database {
    std::vector<Field> fields;
    int record_length = 1;
    std::string data;
    std::string index;
    std::vector<int> offsets;        // the true offsets
    std::vector<std::string> kinds;  // the kind of each field, by name
};

inline std::string pick(std::mt19937& rng, const std::vector<std::string>& words) {
    return words[std::uniform_int_distribution<size_t>(0, words.size() - 1)(rng)];
}

inline int number(std::mt19937& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

inline std::string value_of(Kind kind, int length, std::mt19937& rng) {
    static const std::vector<std::string> FIRST = {
        "Ada", "Jack", "Maria", "Li",    "Tom",  "Olga", "Sam",  "Eva",  "Paul",  "Nina",
        "Ken", "Rosa", "Ivan",  "Grace", "Omar", "Beth", "Hans", "Yuki", "Pedro", "Anne"};
    static const std::vector<std::string> LAST = {
        "Brown", "Olsen", "Costa", "Wei",   "Hardy", "Petrov", "Okafor", "Lindqvist", "Dubois",
        "Rossi", "Adams", "Diaz",  "Novak", "Kim",   "Haddad", "Young",  "Meier",     "Tanaka"};
    static const std::vector<std::string> STREET = {
        "Mill",   "Harbour", "King",  "Oak",    "Station", "Elm",  "Bridge", "Lake",
        "Market", "Hill",    "Court", "Garden", "Forge",   "Park", "Church"};
    static const std::vector<std::string> WAY = {"Road",   "Lane",   "Street", "Court",
                                                 "Avenue", "Square", "Row",    "Walk"};
    static const std::vector<std::string> TOWN = {
        "Springfield", "Riverton",   "Eastwood", "Lakeside", "Milltown",    "Oakham",
        "Bridgeport",  "Northfield", "Westbury", "Ashford",  "Kingsbridge", "Fairview"};
    static const std::vector<std::string> NOTE = {
        "Pays on time", "Wants a monthly statement", "Moved from Riverton", "Call before noon",
        "Discount 5 %", "Books the fair trips",      "Left in 1995",        "Prints our forms"};
    char text[64];
    switch (kind) {
        case Kind::Name:
            return pick(rng, FIRST) + " " + pick(rng, LAST);
        case Kind::Street:
            return std::to_string(number(rng, 1, 199)) + " " + pick(rng, STREET) + " " +
                   pick(rng, WAY);
        case Kind::Town:
            return pick(rng, TOWN);
        case Kind::PostCode:
            std::snprintf(text, sizeof text, "%05d", number(rng, 1000, 99999));
            return text;
        case Kind::Amount:
            std::snprintf(text, sizeof text, "%d.%02d",
                          number(rng, 0, number(rng, 0, 1) ? 99 : 9999), number(rng, 0, 99));
            return text;
        case Kind::Count:
            return std::to_string(number(rng, 0, number(rng, 0, 1) ? 9 : 999));
        case Kind::Date:
            std::snprintf(text, sizeof text, "%02d/%02d/%02d", number(rng, 1, 12),
                          number(rng, 1, 28), number(rng, 80, 99));
            return text;
        case Kind::Code: {
            std::string code;
            for (int i = 0; i < length; ++i) {
                code += i % 2 == 0 ? static_cast<char>('A' + number(rng, 0, 25))
                                   : static_cast<char>('0' + number(rng, 0, 9));
            }
            return code;
        }
        case Kind::Flag:
            return number(rng, 0, 2) == 0 ? "N" : "Y";
        case Kind::Notes:
            return number(rng, 0, 2) == 0 ? pick(rng, NOTE) : "";
    }
    return "";
}

// A length users would give the kind.
inline int length_of(Kind kind, std::mt19937& rng) {
    switch (kind) {
        case Kind::Name:
            return number(rng, 14, 30);
        case Kind::Street:
            return number(rng, 18, 32);
        case Kind::Town:
            return number(rng, 12, 24);
        case Kind::PostCode:
            return number(rng, 5, 8);
        case Kind::Amount:
            return number(rng, 7, 10);
        case Kind::Count:
            return number(rng, 3, 6);
        case Kind::Date:
            return 8;
        case Kind::Code:
            return number(rng, 2, 6);
        case Kind::Flag:
            return 1;
        case Kind::Notes:
            return number(rng, 30, 80);
    }
    return 1;
}

// The files of a database of fields of these lengths and records whose values value(field,
// rng) gives (a repair's output: records, then the end marker carrying the last record;
// entries in record order, then the end entry). Values are cut or blank-padded to their field.
template <typename Value>
Database assemble(const std::vector<int>& lengths, int records, std::mt19937& rng, Value value) {
    Database db;
    DatabaseHeader header{};
    header.field_count = static_cast<int>(lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) {
        header.fields[i].offset = static_cast<uint16_t>(db.record_length - 1);
        header.fields[i].length = static_cast<int16_t>(lengths[i]);
        db.offsets.push_back(db.record_length - 1);
        db.record_length += lengths[i];
    }
    header.record_length = db.record_length;
    header.index_entry_length = 2 * header.field_count + 2;
    std::string record;
    std::vector<char> entry(static_cast<size_t>(header.index_entry_length));
    for (int n = 0; n < records; ++n) {
        record.clear();
        for (size_t i = 0; i < lengths.size(); ++i) {
            std::string v = value(i, rng);
            v.resize(static_cast<size_t>(lengths[i]), ' ');
            record += v;
        }
        record += RECORD_END;
        db.data += record;
        build_index_entry(header, record.data(), static_cast<uint32_t>(n), entry.data());
        db.index.append(entry.data(), entry.size());
    }
    record[0] = END_MARK;
    db.data += record;
    mark_end_entry(entry.data(), header.index_entry_length);
    db.index.append(entry.data(), entry.size());
    return db;
}

// A database of these fields and records.
inline Database make(const std::vector<Field>& fields, int records, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<int> lengths;
    for (const Field& f : fields) {
        lengths.push_back(f.length);
    }
    Database db = assemble(lengths, records, rng, [&](size_t i, std::mt19937& r) {
        return value_of(fields[i].kind, fields[i].length, r);
    });
    db.fields = fields;
    for (const Field& f : fields) {
        db.kinds.push_back(kind_name(f.kind));
    }
    return db;
}

// A random database of 2 to 20 fields and 50 to 2,000 records.
inline Database random_database(unsigned seed) {
    std::mt19937 rng(seed);
    int count = number(rng, 2, 20);
    std::vector<Field> fields;
    for (int i = 0; i < count; ++i) {
        auto kind = static_cast<Kind>(number(rng, 0, static_cast<int>(Kind::Notes)));
        fields.push_back({kind, length_of(kind, rng)});
    }
    return make(fields, number(rng, 50, 2000), seed * 7919u + 1);
}

// F1 over the offsets where a field starts.
inline double boundary_f1(const std::vector<int>& truth, const std::vector<int>& found) {
    int hit = 0;
    for (int o : found) {
        for (int t : truth) {
            hit += o == t ? 1 : 0;
        }
    }
    if (hit == 0) {
        return 0.0;
    }
    double precision = static_cast<double>(hit) / found.size();
    double recall = static_cast<double>(hit) / truth.size();
    return 2 * precision * recall / (precision + recall);
}

// What the inference makes of a corpus: the record length, the field count from the index,
// the boundary F1 (the mean over the databases) with and without the index, and without it
// the starts found and the false ones over the whole corpus, by kind of field.
struct Scores {
    int databases = 0;
    int length_right = 0;  // with and without the index
    int count_right = 0;   // with the index
    double f1_index = 0;
    double f1_columns = 0;
    int starts = 0;        // without the index: true starts but the first field's
    int starts_found = 0;  // ... of them found
    int found = 0;         // starts found but the first field's, true or false
    // Per kind: the starts of fields of the kind (found, all), and false starts inside
    // fields of the kind.
    std::map<std::string, std::array<int, 3>> by_kind;

    double precision() const { return found == 0 ? 1.0 : starts_found / double(found); }
    double recall() const { return starts == 0 ? 1.0 : starts_found / double(starts); }
};

inline std::vector<int> offsets_of(const InferredLayout& layout) {
    return std::vector<int>(layout.offsets, layout.offsets + layout.field_count);
}

// Scores the databases make(1) to make(count).
template <typename Make>
Scores score(unsigned count, Make make_database) {
    Scores s;
    for (unsigned seed = 1; seed <= count; ++seed) {
        Database db = make_database(seed);
        std::string_view index = db.index;
        InferredLayout with;
        InferredLayout without;
        infer_layout(db.data, &index, with);
        infer_layout(db.data, nullptr, without);
        ++s.databases;
        s.length_right +=
            with.record_length == db.record_length && without.record_length == db.record_length;
        s.count_right += with.field_count == static_cast<int>(db.offsets.size());
        s.f1_index += boundary_f1(db.offsets, offsets_of(with));
        std::vector<int> found = offsets_of(without);
        s.f1_columns += boundary_f1(db.offsets, found);
        for (size_t i = 1; i < db.offsets.size(); ++i) {
            bool hit = std::find(found.begin(), found.end(), db.offsets[i]) != found.end();
            auto& counts = s.by_kind[db.kinds[i]];
            counts[0] += hit;
            ++counts[1];
            s.starts_found += hit;
            ++s.starts;
        }
        for (size_t j = 1; j < found.size(); ++j) {
            ++s.found;
            if (std::find(db.offsets.begin(), db.offsets.end(), found[j]) == db.offsets.end()) {
                size_t inside = std::upper_bound(db.offsets.begin(), db.offsets.end(), found[j]) -
                                db.offsets.begin() - 1;
                ++s.by_kind[db.kinds[inside]][2];
            }
        }
    }
    s.f1_index /= s.databases;
    s.f1_columns /= s.databases;
    return s;
}

// The figures as lines of text.
inline std::string describe(const char* corpus_name, const Scores& s) {
    std::string text;
    char line[200];
    std::snprintf(line, sizeof line,
                  "%s, %d databases: record length %d right, field count from the index %d "
                  "right; boundary F1 %.3f with the index, %.3f without (precision %.3f, "
                  "recall %.3f)\n",
                  corpus_name, s.databases, s.length_right, s.count_right, s.f1_index, s.f1_columns,
                  s.precision(), s.recall());
    text += line;
    for (const auto& [kind, counts] : s.by_kind) {
        std::snprintf(line, sizeof line,
                      "  without the index, %-12s fields: starts found %4d of %4d, false starts "
                      "inside %3d\n",
                      kind.c_str(), counts[0], counts[1], counts[2]);
        text += line;
    }
    return text;
}

}  // namespace corpus
