// The columns of an export: see columns.h.
#include "export/columns.h"

#include <cstdio>
#include <set>

namespace {

std::string folded(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string field_name(const FieldDescriptor& field, const CodePage& page) {
    int length = FIELD_NAME_LENGTH;
    // A name line of nothing but blanks ends at length 0, which gives the empty name that
    // field_columns replaces.
    while (length > 0 && field.name_line[length - 1] == ' ') {
        --length;
    }
    // map_bytes stores a whole 8-byte entry per character but advances by at most 7, so the last
    // store can reach one byte past the text; the extra byte takes it.
    char text[FIELD_NAME_LENGTH * MAPPED_BYTES + 1];
    size_t n = map_bytes(page.utf8, field.name_line, length, text);
    return std::string(text, n);
}

}  // namespace

std::vector<std::string> field_columns(const DatabaseHeader& header, const CodePage& page,
                                       const std::vector<std::string>& taken) {
    std::set<std::string> used;
    for (const std::string& name : taken) {
        used.insert(folded(name));
    }
    std::vector<std::string> names;
    for (int i = 0; i < header.field_count; ++i) {
        std::string name = field_name(header.fields[i], page);
        if (name.empty()) {
            char numbered[16];
            std::snprintf(numbered, sizeof numbered, "FIELD%02d", i + 1);
            name = numbered;
        }
        std::string unique = name;
        // Each try starts from the original name, so NAME, name, Name give NAME, name_2, Name_3.
        for (int n = 2; used.count(folded(unique)) != 0; ++n) {
            unique = name + "_" + std::to_string(n);
        }
        // Suffixed names count as taken too: a later field called NAME_2 may become NAME_2_2.
        used.insert(folded(unique));
        names.push_back(unique);
    }
    return names;
}
