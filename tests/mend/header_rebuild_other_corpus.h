// A second set of databases for the header rebuild's tests, written apart from the first so
// that the column statistics are not tuned to one generator: other kinds of field (phone
// numbers, upper-case names, right-aligned amounts and counts, ISO and dotted dates, times,
// country codes, zero-padded numbers, status letters, yes/no words, product words, e-mail
// addresses, percentages) and other lengths, from a table of kinds.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/mend/header_rebuild_corpus.h"

namespace other_corpus {

using Rng = std::mt19937;

// Both ends are inclusive, and low must not exceed high. Each call advances rng, so adding or
// moving a draw changes the databases that later draws produce.
inline int between(Rng& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

// The list must not be empty, as the upper bound would then be -1. The vector may be a temporary:
// the pointer returned is to the word itself, not into the vector.
inline const char* one_of(Rng& rng, const std::vector<const char*>& words) {
    return words[static_cast<size_t>(between(rng, 0, static_cast<int>(words.size()) - 1))];
}

// A value right-aligned in a field of `width`.
inline std::string right(const std::string& text, int width) {
    // Text that fills or exceeds the width comes back whole; assemble() cuts it. "12.50" in width
    // 8 gets three blanks in front.
    return text.size() >= static_cast<size_t>(width)
               ? text
               : std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

struct KindOfField {
    const char* name;
    int shortest;
    int longest;
    // A plain function pointer, so the lambdas in the table cannot capture anything. The result
    // need not be width long: assemble() pads or cuts it.
    std::string (*value)(Rng& rng, int width);
};

inline const std::vector<KindOfField>& kinds() {
    static const std::vector<KindOfField> KINDS = {
        {"phone", 10, 16,
         [](Rng& rng, int) {
             char text[32];
             // The text has 12 characters, so a field of 10 loses the last two digits and one of
             // 16 ends in four blanks.
             std::snprintf(text, sizeof text, "0%d %03d %04d", between(rng, 10, 99),
                           between(rng, 100, 999), between(rng, 0, 9999));
             return std::string(text);
         }},
        {"upper name", 16, 28,
         [](Rng& rng, int) {
             // The longest value, "KOWALSKI, INGRID", has 16 characters and just fits the shortest
             // field.
             return std::string(one_of(rng, {"SMITH", "GARCIA", "MUELLER", "NGUYEN", "OKONKWO",
                                             "BERG", "FISCHER", "MORENO", "KOWALSKI", "SATO"})) +
                    ", " +
                    one_of(rng, {"JOHN", "ANA", "PETER", "MEI", "CHIDI", "INGRID", "LUIS", "KAROL",
                                 "HIRO"});
         }},
        {"right amount", 8, 12,
         [](Rng& rng, int width) {
             char text[32];
             // The upper bound is itself drawn first, which makes small amounts more frequent than
             // one even draw would. The longest, 99999.99, fills the shortest field of 8.
             std::snprintf(text, sizeof text, "%d.%02d", between(rng, 0, between(rng, 9, 99999)),
                           between(rng, 0, 99));
             return right(text, width);
         }},
        {"right count", 4, 7,
         [](Rng& rng, int width) {
             return right(std::to_string(between(rng, 0, between(rng, 1, 9999))), width);
         }},
        {"iso date", 10, 10,
         [](Rng& rng, int) {
             char text[32];
             // Ten characters in every record, so no padding marks where the field ends.
             std::snprintf(text, sizeof text, "%04d-%02d-%02d", between(rng, 1970, 2030),
                           between(rng, 1, 12), between(rng, 1, 30));
             return std::string(text);
         }},
        {"dotted date", 8, 8,
         [](Rng& rng, int) {
             char text[32];
             std::snprintf(text, sizeof text, "%02d.%02d.%02d", between(rng, 1, 31),
                           between(rng, 1, 12), between(rng, 0, 99));
             return std::string(text);
         }},
        {"time", 5, 5,
         [](Rng& rng, int) {
             char text[32];
             std::snprintf(text, sizeof text, "%02d:%02d", between(rng, 0, 23),
                           between(rng, 0, 59));
             return std::string(text);
         }},
        {"country", 2, 2,
         [](Rng& rng, int) {
             return std::string(
                 one_of(rng, {"DE", "FR", "GB", "US", "JP", "BR", "NG", "IN", "SE"}));
         }},
        {"zero-padded", 4, 8,
         [](Rng& rng, int width) {
             char text[32];
             // The width is a minimum: 42 in width 6 gives 000042, while 12345 in width 4 keeps
             // five digits and assemble() cuts it to 1234.
             std::snprintf(text, sizeof text, "%0*d", width, between(rng, 0, 99999));
             return std::string(text);
         }},
        {"status", 1, 1,
         [](Rng& rng, int) {
             // Repeating A gives it half of the draws; one in six leaves the field blank.
             return std::string(one_of(rng, {"A", "A", "A", "P", "C", " "}));
         }},
        {"yes/no word", 3, 5,
         [](Rng& rng, int) { return std::string(between(rng, 0, 3) == 0 ? "No" : "Yes"); }},
        {"product", 15, 40,
         [](Rng& rng, int) {
             // The longest value has 17 characters: in a field of 15, "cotton lamp shade" becomes
             // "cotton lamp sha".
             return std::string(one_of(rng, {"blue", "large", "steel", "cotton", "spare"})) + " " +
                    one_of(rng, {"widget", "bolt", "towel", "hinge", "filter", "lamp shade"});
         }},
        {"e-mail", 20, 32,
         [](Rng& rng, int) {
             return std::string(one_of(rng, {"j.smith", "ana.g", "pm", "mei", "info", "sales"})) +
                    "@" + one_of(rng, {"example.com", "mail.example.org", "shop.test"});
         }},
        {"percent", 4, 6,
         [](Rng& rng, int) {
             char text[32];
             // From 10.0 up the text has five characters, so a field of 4 loses the percent sign.
             std::snprintf(text, sizeof text, "%d.%d%%", between(rng, 0, 99), between(rng, 0, 9));
             return std::string(text);
         }},
    };
    return KINDS;
}

// A random database of 2 to 24 fields of these kinds and 40 to 3,000 records.
inline corpus::Database random_database(unsigned seed) {
    // The seed alone fixes the database, so a failing one can be built again; seed 1 starts the
    // generator at 104736.
    Rng rng(seed * 104729u + 7);
    int count = between(rng, 2, 24);
    // Indexes into kinds(), parallel to lengths: entry i of both describes field i.
    std::vector<int> chosen;
    std::vector<int> lengths;
    for (int i = 0; i < count; ++i) {
        int k = between(rng, 0, static_cast<int>(kinds().size()) - 1);
        chosen.push_back(k);
        lengths.push_back(between(rng, kinds()[k].shortest, kinds()[k].longest));
    }
    // The record count is drawn before assemble() starts, and the values then continue from the
    // same generator.
    corpus::Database db =
        corpus::assemble(lengths, between(rng, 40, 3000), rng,
                         [&](size_t i, Rng& r) { return kinds()[chosen[i]].value(r, lengths[i]); });
    // assemble() leaves the names empty, and score() looks them up by field number, so there must
    // be one per field in field order.
    for (int k : chosen) {
        db.kinds.push_back(kinds()[k].name);
    }
    return db;
}

}  // namespace other_corpus
