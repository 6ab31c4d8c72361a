// Rebuilding a header: see header_rebuild.h.
//
// Record k of length L is data[k * L, (k + 1) * L). The records looked at are the whole
// records in front of the end marker (as the repair finds it) that end in a carriage
// return; at most STAT_RECORDS of them, evenly spread, feed the column statistics and the
// index solution, so a large file costs no more than a small one.
#include "mend/header_rebuild.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dbfiles/header.h"
#include "dbfiles/index.h"
#include "dbfiles/records.h"
#include "mend/passes.h"
#include "platform/dos_files.h"
#include "platform/file_replace.h"

namespace {

constexpr int LENGTH_CANDIDATES = 8;     // most frequent CR distances tried as record length
constexpr uint32_t STAT_RECORDS = 4000;  // records the statistics and the solution look at
// Comparisons the index solution makes at most (entries x fields x offsets), and the entries
// it takes at least.
constexpr uint64_t MATCH_WORK = 200'000'000;
constexpr uint64_t MIN_ENTRIES = 64;
// A column-statistics start score from which a column is taken as a field's first.
constexpr double START_THRESHOLD = 0.3;
// A column held by fewer records than this share (or number) gets no start score.
constexpr double MIN_HELD_SHARE = 0.05;
constexpr uint32_t MIN_HELD_RECORDS = 3;
// What a share of records that would start a field with a blank costs a segmentation.
constexpr double VIOLATION_WEIGHT = 1.0;
// A column whose characters (but the blank) are this many or fewer is a small alphabet
// (Y and N).
constexpr int SMALL_ALPHABET = 3;
// The share of records that makes a mark hold "in nearly every record".
constexpr double MOSTLY = 0.9;

enum CharKind { BLANK, DIGIT, LETTER, OTHER };

CharKind kind_of(char c) {
    auto u = static_cast<unsigned char>(c);
    if (c == ' ') {
        return BLANK;
    }
    if (u >= '0' && u <= '9') {
        return DIGIT;
    }
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 128) {
        return LETTER;
    }
    return OTHER;
}

// Records ending in a carriage return at this length, of the whole records.
uint32_t agreeing_records(std::string_view data, int length) {
    uint32_t agree = 0;
    for (size_t end = static_cast<size_t>(length) - 1; end < data.size(); end += length) {
        agree += data[end] == RECORD_END ? 1 : 0;
    }
    return agree;
}

// The record length: of the most frequent distances between carriage returns (the first
// one's position + 1 counted as a distance), the one most whole records end at.
LayoutResult find_record_length(std::string_view data, InferredLayout& layout) {
    std::vector<uint32_t> frequency;
    size_t last = 0;
    bool any = false;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] != RECORD_END) {
            continue;
        }
        size_t distance = any ? i - last : i + 1;
        if (distance >= frequency.size()) {
            frequency.resize(distance + 1);
        }
        ++frequency[distance];
        last = i;
        any = true;
    }
    if (!any) {
        return LayoutResult::NoCarriageReturn;
    }
    std::vector<int> candidates;
    for (size_t d = 1; d < frequency.size(); ++d) {
        if (frequency[d] > 0) {
            candidates.push_back(static_cast<int>(d));
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](int a, int b) { return frequency[a] > frequency[b]; });
    if (candidates.size() > LENGTH_CANDIDATES) {
        candidates.resize(LENGTH_CANDIDATES);
    }
    int best = 0;
    uint32_t best_agree = 0;
    for (int length : candidates) {
        uint32_t agree = agreeing_records(data, length);
        if (agree > best_agree) {
            best = length;
            best_agree = agree;
        }
    }
    auto records = best > 0 ? static_cast<uint32_t>(data.size() / best) : 0;
    // More than half of the whole records must end where the length says.
    if (best == 0 || 2 * best_agree <= records) {
        return LayoutResult::NoAgreement;
    }
    layout.record_length = best;
    layout.records = records;
    layout.agreeing = best_agree;
    if (best > MAX_RECORD_LENGTH) {
        return LayoutResult::RecordTooLong;
    }
    return best < 2 ? LayoutResult::NoField : LayoutResult::Found;
}

// The records in front of the end marker, as the repair finds it among the last ones.
uint32_t records_in_front_of_end(std::string_view data, int length, uint32_t records,
                                 bool* end_found) {
    uint32_t first = records > END_SEARCH_RECORDS ? records - END_SEARCH_RECORDS : 0;
    for (uint32_t k = first; k < records; ++k) {
        if (data[static_cast<size_t>(k) * length] == END_MARK) {
            *end_found = true;
            return k;
        }
    }
    *end_found = false;
    return records;
}

// The i-th of `taken` numbers evenly spread over 0 to count - 1 (taken <= count).
uint32_t spread(uint32_t i, uint32_t taken, uint32_t count) {
    return static_cast<uint32_t>(uint64_t{i} * count / taken);
}

// The records the statistics look at: sound ones (ending in a carriage return), at most
// STAT_RECORDS, evenly spread over the first `count`.
std::vector<uint32_t> sample_records(std::string_view data, int length, uint32_t count) {
    std::vector<uint32_t> sample;
    uint32_t taken = std::min(count, STAT_RECORDS);
    for (uint32_t i = 0; i < taken; ++i) {
        uint32_t k = spread(i, taken, count);
        if (data[static_cast<size_t>(k) * length + length - 1] == RECORD_END) {
            sample.push_back(k);
        }
    }
    return sample;
}

// What the sample holds in one column.
struct ColumnStats {
    uint32_t held = 0;          // records with a character (not a blank) here
    uint32_t padded = 0;        // ... and two blanks in front of it
    uint32_t changed = 0;       // ... of another kind than the one in front (runs of each)
    uint32_t capital = 0;       // ... an upper-case letter followed by a lower-case one
    uint32_t blank_run = 0;     // records with a blank here and behind it
    uint32_t digits = 0;        // records with a digit here
    uint32_t blank_before = 0;  // records with a character here and a blank in front
    bool constant = true;       // one character in every record
    int values = 0;             // distinct characters but the blank, counted up to SMALL + 1
    char value[SMALL_ALPHABET + 1] = {};  // the first of them
};

bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}

bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::vector<ColumnStats> column_stats(std::string_view data, int length,
                                      const std::vector<uint32_t>& sample) {
    int columns = length - 1;
    std::vector<ColumnStats> stats(static_cast<size_t>(columns));
    if (sample.empty()) {
        return stats;
    }
    const char* first = data.data() + static_cast<size_t>(sample[0]) * length;
    for (uint32_t k : sample) {
        const char* r = data.data() + static_cast<size_t>(k) * length;
        for (int o = 0; o < columns; ++o) {
            ColumnStats& c = stats[o];
            char here_char = r[o];
            if (here_char != first[o]) {
                c.constant = false;
            }
            c.digits += is_digit(here_char) ? 1 : 0;
            if (here_char == ' ') {
                c.blank_run += o + 1 == columns || r[o + 1] == ' ' ? 1 : 0;
                continue;
            }
            ++c.held;
            if (c.values <= SMALL_ALPHABET &&
                std::find(c.value, c.value + c.values, here_char) == c.value + c.values) {
                if (c.values < SMALL_ALPHABET) {
                    c.value[c.values] = here_char;
                }
                ++c.values;
            }
            c.capital += is_upper(here_char) && o + 1 < columns && is_lower(r[o + 1]) ? 1 : 0;
            if (o == 0) {
                continue;
            }
            CharKind before = kind_of(r[o - 1]);
            c.blank_before += before == BLANK ? 1 : 0;
            c.padded += before == BLANK && (o == 1 || r[o - 2] == ' ') ? 1 : 0;
            CharKind here = kind_of(here_char);
            // A change between runs of one kind each (digits, then letters), not the
            // alternation of a code.
            bool run_before = o < 2 || kind_of(r[o - 2]) == before || r[o - 2] == ' ';
            bool run_after = o + 1 >= columns || kind_of(r[o + 1]) == here || r[o + 1] == ' ';
            c.changed += before != BLANK && before != here && run_before && run_after ? 1 : 0;
        }
    }
    return stats;
}

// Whether the characters of columns a and b look independent of each other over the sample
// (a chi-square test on their table of characters, at about the 0.1 % level): two fields
// that meet are filled apart, the columns of one value hang together.
bool independent(std::string_view data, int length, const std::vector<uint32_t>& sample, int a,
                 int b) {
    int index_a[256];
    int index_b[256];
    std::fill(index_a, index_a + 256, -1);
    std::fill(index_b, index_b + 256, -1);
    std::vector<std::pair<int, int>> cells;
    int rows = 0;
    int cols = 0;
    for (uint32_t k : sample) {
        const char* r = data.data() + static_cast<size_t>(k) * length;
        auto x = static_cast<unsigned char>(r[a]);
        auto y = static_cast<unsigned char>(r[b]);
        if (index_a[x] < 0) {
            index_a[x] = rows++;
        }
        if (index_b[y] < 0) {
            index_b[y] = cols++;
        }
        cells.emplace_back(index_a[x], index_b[y]);
    }
    if (rows < 2 || cols < 2) {
        return true;
    }
    std::vector<double> table(static_cast<size_t>(rows) * cols, 0.0);
    std::vector<double> row_sum(static_cast<size_t>(rows), 0.0);
    std::vector<double> col_sum(static_cast<size_t>(cols), 0.0);
    for (const auto& [x, y] : cells) {
        table[static_cast<size_t>(x) * cols + y] += 1;
        row_sum[x] += 1;
        col_sum[y] += 1;
    }
    auto n = static_cast<double>(cells.size());
    double chi = 0;
    for (int x = 0; x < rows; ++x) {
        for (int y = 0; y < cols; ++y) {
            double expected = row_sum[x] * col_sum[y] / n;
            double d = table[static_cast<size_t>(x) * cols + y] - expected;
            chi += d * d / expected;
        }
    }
    double df = static_cast<double>(rows - 1) * (cols - 1);
    return chi < df + 4.0 * std::sqrt(2.0 * df) + 10.0;
}

// Dates written with two separators three columns apart ("NN/NN/NN", "NN.NN.NNNN",
// "NNNN-NN-NN") and times ("NN:NN"): a separator held in every record with digits around it
// in every record. Marks the columns such a value covers [start, end) in `inside` (no field
// starts there) and its first column in `starts`; its end too where a character follows in
// most records.
void find_dates(const std::vector<ColumnStats>& stats, uint32_t n, std::vector<char>& inside,
                std::vector<char>& starts) {
    auto columns = static_cast<int>(stats.size());
    auto all_digits = [&](int from, int to) {  // [from, to) all digits in every record
        if (from < 0 || to > columns) {
            return false;
        }
        for (int o = from; o < to; ++o) {
            if (stats[o].digits != n) {
                return false;
            }
        }
        return true;
    };
    auto separator = [&](int o, const char* kinds) {
        return o >= 0 && o < columns && stats[o].constant && stats[o].held == n &&
               std::strchr(kinds, stats[o].value[0]) != nullptr;
    };
    auto few_values = [&](int o) { return stats[o].values <= 2; };  // "19", "20": a century
    for (int c1 = 2; c1 < columns; ++c1) {
        int start = -1;
        int end = -1;
        if (separator(c1, "/.-") && separator(c1 + 3, "/.-") &&
            stats[c1].value[0] == stats[c1 + 3].value[0] && all_digits(c1 + 1, c1 + 3) &&
            all_digits(c1 + 4, c1 + 6) && all_digits(c1 - 2, c1)) {
            start = all_digits(c1 - 4, c1) && few_values(c1 - 4) ? c1 - 4 : c1 - 2;
            end = start == c1 - 2 && all_digits(c1 + 4, c1 + 8) && few_values(c1 + 4) ? c1 + 8
                                                                                      : c1 + 6;
        } else if (separator(c1, ":") && all_digits(c1 - 2, c1) && all_digits(c1 + 1, c1 + 3)) {
            start = c1 - 2;
            end = c1 + 3;
        } else {
            continue;
        }
        for (int o = start + 1; o < end; ++o) {
            inside[o] = 1;
        }
        starts[start] = 1;
        if (end < columns && stats[end].held * 2 > n) {
            starts[end] = 1;
        }
        c1 = end - 1;
    }
}

// For every column o (0 to length - 2) a score from 0 to about 1 that a field starts there.
// A field's value stands at its left and blanks pad it to its end, so of the records that
// hold a character at a field's first column most have two blanks in front of it (the end of
// the field before), which the blank between two words of one value never gives. Where the
// field in front is full, other marks show the start:
//   - a change of the kind of character (digits to letters) in every record, away from
//     columns that hold one character in every record (the "/" of a date, which lies inside
//     its field);
//   - a capitalised word beginning at the column in nearly every record that holds a
//     character there, where the others are blank behind it too (an empty value);
//   - a column that is blank in every record followed by one held in nearly every record,
//     unless it separates groups of digits held in every record (a telephone number's
//     blank);
//   - a column of a few characters (Y and N), filled apart from its neighbours: a field of
//     its own;
//   - the first column of a date or a time, and the column behind it.
// No field starts inside a date or a time.
std::vector<double> start_scores(std::string_view data, int length,
                                 const std::vector<uint32_t>& sample) {
    int columns = length - 1;
    std::vector<double> score(static_cast<size_t>(columns), 0.0);
    if (sample.empty()) {
        return score;
    }
    std::vector<ColumnStats> stats = column_stats(data, length, sample);
    auto count = static_cast<uint32_t>(sample.size());
    auto n = static_cast<double>(count);
    auto mostly = [&](uint32_t part, uint32_t whole) { return part >= MOSTLY * whole; };
    score[0] = 1.0;
    for (int o = 1; o < columns; ++o) {
        const ColumnStats& c = stats[o];
        // A few long values reaching a column deep in another field's padding say little.
        if (c.held < MIN_HELD_SHARE * n || c.held < MIN_HELD_RECORDS) {
            continue;
        }
        score[o] = static_cast<double>(c.padded) / c.held;
        if (!c.constant && !stats[o - 1].constant) {
            score[o] = std::max(score[o], static_cast<double>(c.changed) / n);
        }
        if (mostly(c.capital, c.held) && mostly(c.blank_run, count - c.held)) {
            score[o] = std::max(score[o], static_cast<double>(c.capital) / c.held);
        }
        const ColumnStats& before = stats[o - 1];
        bool digit_separator = o >= 2 && o + 1 < columns && stats[o - 2].digits == count &&
                               c.digits == count && stats[o + 1].digits == count;
        if (before.held == 0 && mostly(c.held, count) && !digit_separator) {
            score[o] = std::max(score[o], static_cast<double>(c.held) / n);
        }
    }
    // Columns of a few characters.
    for (int o = 0; o < columns; ++o) {
        const ColumnStats& c = stats[o];
        bool small =
            c.values >= 1 && c.values <= SMALL_ALPHABET && !c.constant && c.held * 2 > count;
        bool bounded =
            (o == 0 || !stats[o - 1].constant) && (o + 1 == columns || !stats[o + 1].constant);
        if (!small || !bounded) {
            continue;
        }
        bool apart_before = o == 0 || independent(data, length, sample, o - 1, o);
        bool apart_after = o + 1 == columns || independent(data, length, sample, o, o + 1);
        if (apart_before && apart_after) {
            score[o] = std::max(score[o], 1.0);
            if (o + 1 < columns && stats[o + 1].held * 2 > count) {
                score[o + 1] = std::max(score[o + 1], 1.0);
            }
        }
    }
    std::vector<char> inside(static_cast<size_t>(columns), 0);
    std::vector<char> starts(static_cast<size_t>(columns), 0);
    find_dates(stats, count, inside, starts);
    for (int o = 0; o < columns; ++o) {
        if (inside[o]) {
            score[o] = 0.0;
        } else if (starts[o]) {
            score[o] = std::max(score[o], 1.0);
        }
    }
    return score;
}

// Cuts fields longer than the header allows (MAX_FIELD_LENGTH, the last one
// MAX_LAST_FIELD_LENGTH) into pieces, and sets the lengths from the offsets.
void set_lengths(InferredLayout& layout, std::vector<int> starts) {
    int columns = layout.record_length - 1;
    std::vector<int> cut;
    for (size_t i = 0; i < starts.size(); ++i) {
        int end = i + 1 < starts.size() ? starts[i + 1] : columns;
        int at = starts[i];
        bool last = i + 1 == starts.size();
        while (end - at > (last ? MAX_LAST_FIELD_LENGTH : MAX_FIELD_LENGTH)) {
            cut.push_back(at);
            at += MAX_FIELD_LENGTH;
        }
        cut.push_back(at);
    }
    if (cut.size() > MAX_FIELDS) {
        cut.resize(MAX_FIELDS);  // the last field takes the rest (never beyond its bound:
                                 // 69 fields of 254 leave more than the record can hold)
    }
    layout.field_count = static_cast<int>(cut.size());
    for (int i = 0; i < layout.field_count; ++i) {
        layout.offsets[i] = cut[i];
        int end = i + 1 < layout.field_count ? cut[i + 1] : columns;
        layout.lengths[i] = end - cut[i];
    }
}

// Field boundaries from the column statistics alone, as the segmentation of the record that
// scores best: a field starting at s gains its start score less START_THRESHOLD, and loses
// VIOLATION_WEIGHT for each share of records in which it would begin with a blank and still
// hold a character further on (a value stands at the left of its field, so a field cut in
// the middle of a value shows that). Fields but the last are at most MAX_FIELD_LENGTH long,
// the last at most MAX_LAST_FIELD_LENGTH; at most MAX_FIELDS fields.
void boundaries_from_columns(std::string_view data, int length, const std::vector<uint32_t>& sample,
                             InferredLayout& layout, const std::vector<double>& score) {
    int columns = length - 1;
    constexpr int SPAN = MAX_FIELD_LENGTH + 1;  // violation counts kept per start: 1 to 254,
                                                // and one for "further"
    // late[s * SPAN + d]: records with a blank at s whose next character in the record
    // stands d columns behind s (d = SPAN - 1 for any further).
    std::vector<uint32_t> late(static_cast<size_t>(columns) * SPAN, 0);
    for (uint32_t k : sample) {
        const char* r = data.data() + static_cast<size_t>(k) * length;
        int next = columns;  // the next non-blank column behind o
        for (int o = columns - 1; o >= 0; --o) {
            if (r[o] != ' ') {
                next = o;
                continue;
            }
            if (next < columns) {
                late[static_cast<size_t>(o) * SPAN + std::min(next - o, SPAN - 1)]++;
            }
        }
    }
    // Per start, the running counts: violations of a field [s, s + d) for d = 1 to SPAN.
    for (int s = 0; s < columns; ++s) {
        uint32_t* row = &late[static_cast<size_t>(s) * SPAN];
        for (int d = 1; d < SPAN; ++d) {
            row[d] += row[d - 1];
        }
    }
    double n = sample.empty() ? 1.0 : static_cast<double>(sample.size());
    auto violations = [&](int s, int e) {
        int d = std::min(e - s, SPAN) - 1;  // fields [s, e): next character at s + 1 to e - 1
        return late[static_cast<size_t>(s) * SPAN + d] / n;
    };
    const double NONE = -1e300;
    // best[e]: the best score of fields covering [0, e), with from[e] the last one's start.
    std::vector<double> best(static_cast<size_t>(columns) + 1, NONE);
    std::vector<int> from(static_cast<size_t>(columns) + 1, -1);
    std::vector<int> fields(static_cast<size_t>(columns) + 1, 0);
    best[0] = 0;
    for (int e = 1; e <= columns; ++e) {
        int longest = e == columns ? MAX_LAST_FIELD_LENGTH : MAX_FIELD_LENGTH;
        for (int s = std::max(0, e - longest); s < e; ++s) {
            if (best[s] == NONE || fields[s] == MAX_FIELDS) {
                continue;
            }
            double gain = s == 0 ? 0.0 : score[s] - START_THRESHOLD;
            double total = best[s] + gain - VIOLATION_WEIGHT * violations(s, e);
            if (total > best[e]) {
                best[e] = total;
                from[e] = s;
                fields[e] = fields[s] + 1;
            }
        }
    }
    std::vector<int> starts;
    for (int e = columns; e > 0; e = from[e]) {
        starts.push_back(from[e]);
    }
    std::reverse(starts.begin(), starts.end());
    layout.source = LayoutSource::Columns;
    set_lengths(layout, starts);
}

// The record an index entry belongs to: its own number when the entry stands in the
// records' order, else the number it keeps (16 bits: records past 65535 only by position).
bool record_of_entry(const char* entry, int entry_length, uint32_t position, uint32_t count,
                     uint32_t* record) {
    auto low = static_cast<unsigned char>(entry[entry_length - 2]);
    auto high = static_cast<unsigned char>(entry[entry_length - 1]);
    uint32_t stored = (static_cast<uint32_t>(high) << 8 | low) - 1;
    *record = (stored & 0xFFFF) == ((position)&0xFFFF) ? position : stored;
    return *record < count;
}

// The entry length of an index that holds one entry per record and the end entry, or 0.
int fitting_entry_length(long index_size, uint32_t in_front, int record_length) {
    if (index_size <= 0) {
        return 0;
    }
    long count = static_cast<long>(in_front) + 1;
    if (index_size % count != 0) {
        return 0;
    }
    long entry = index_size / count;
    long fields = (entry - 2) / 2;
    if (entry % 2 != 0 || fields < 1 || fields > MAX_FIELDS || fields > record_length - 1) {
        return 0;
    }
    return static_cast<int>(entry);
}

// Solves the offsets of `fields` fields from the index entries: each field's offset is
// where its record holds the two characters its entry keeps; over all entries the offsets
// (strictly increasing from 0, each field within the header's bounds) that explain the most
// pairs, and among those the ones the start scores favour. False when no entry belongs to a
// record looked at.
bool solve_from_index(std::string_view data, std::string_view index, int entry_length,
                      uint32_t in_front, const std::vector<double>& score, InferredLayout& layout) {
    int length = layout.record_length;
    int fields = (entry_length - 2) / 2;
    int columns = length - 1;
    int places = columns;  // offsets 0 to length - 2: offset + 1 is inside the record
    // The entries of sound records, evenly spread, as many as MATCH_WORK allows.
    std::vector<std::pair<const char*, const char*>> pairs;  // entry, record
    uint64_t affordable =
        std::max<uint64_t>(MIN_ENTRIES, MATCH_WORK / (static_cast<uint64_t>(fields) * places));
    auto taken = static_cast<uint32_t>(std::min<uint64_t>(in_front, affordable));
    for (uint32_t i = 0; i < taken; ++i) {
        uint32_t e = spread(i, taken, in_front);
        const char* entry = index.data() + static_cast<size_t>(e) * entry_length;
        uint32_t k = 0;
        if (!record_of_entry(entry, entry_length, e, in_front, &k)) {
            continue;
        }
        const char* r = data.data() + static_cast<size_t>(k) * length;
        if (r[length - 1] == RECORD_END) {
            pairs.emplace_back(entry, r);
        }
    }
    if (pairs.empty()) {
        return false;
    }
    // matches[i * places + o]: entries whose field i pair stands at offset o of the record.
    std::vector<uint32_t> matches(static_cast<size_t>(fields) * places, 0);
    for (const auto& [entry, r] : pairs) {
        for (int i = 0; i < fields; ++i) {
            char a = entry[2 * i];
            char b = entry[2 * i + 1];
            uint32_t* row = &matches[static_cast<size_t>(i) * places];
            for (int o = 0; o < places; ++o) {
                row[o] += (r[o] == a && r[o + 1] == b) ? 1 : 0;
            }
        }
    }
    // value[i][o]: the best total for fields 0 to i with field i at o; a pair explained
    // counts 1, the start scores together less than one pair.
    const double NONE = -1.0;
    double weight = 1.0 / (fields + 1) / 2.0;
    std::vector<double> value(static_cast<size_t>(fields) * places, NONE);
    std::vector<int> from(static_cast<size_t>(fields) * places, -1);
    value[0] = matches[0] + weight * score[0];
    for (int i = 1; i < fields; ++i) {
        const double* before = &value[static_cast<size_t>(i - 1) * places];
        for (int o = i; o < places; ++o) {
            double best = NONE;
            int best_p = -1;
            for (int p = std::max(0, o - MAX_FIELD_LENGTH); p < o; ++p) {
                if (before[p] > best) {
                    best = before[p];
                    best_p = p;
                }
            }
            if (best_p >= 0) {
                size_t at = static_cast<size_t>(i) * places + o;
                value[at] = best + matches[at] + weight * std::min(score[o], 1.0);
                from[at] = best_p;
            }
        }
    }
    int last = -1;
    double best = NONE;
    const double* row = &value[static_cast<size_t>(fields - 1) * places];
    for (int o = std::max(0, columns - MAX_LAST_FIELD_LENGTH); o < places; ++o) {
        if (row[o] > best) {
            best = row[o];
            last = o;
        }
    }
    if (last < 0) {
        return false;
    }
    std::vector<int> starts(static_cast<size_t>(fields));
    for (int i = fields - 1, o = last; i >= 0; o = from[static_cast<size_t>(i) * places + o], --i) {
        starts[i] = o;
    }
    layout.source = LayoutSource::Index;
    layout.entries = static_cast<uint32_t>(pairs.size());
    layout.entries_matched = 0;
    for (const auto& [entry, r] : pairs) {
        bool all = true;
        for (int i = 0; i < fields && all; ++i) {
            all = r[starts[i]] == entry[2 * i] && r[starts[i] + 1] == entry[2 * i + 1];
        }
        layout.entries_matched += all ? 1 : 0;
    }
    set_lengths(layout, starts);
    return true;
}

}  // namespace

LayoutResult infer_layout(std::string_view data, const std::string_view* index,
                          InferredLayout& layout) {
    layout = InferredLayout{};
    LayoutResult result = find_record_length(data, layout);
    if (result != LayoutResult::Found) {
        return result;
    }
    int length = layout.record_length;
    bool end_found = false;
    uint32_t in_front = records_in_front_of_end(data, length, layout.records, &end_found);
    std::vector<uint32_t> sample = sample_records(data, length, in_front);
    std::vector<double> score = start_scores(data, length, sample);
    if (index != nullptr) {
        int entry_length = fitting_entry_length(static_cast<long>(index->size()), in_front, length);
        if (entry_length > 0 &&
            solve_from_index(data, *index, entry_length, in_front, score, layout)) {
            return LayoutResult::Found;
        }
    }
    boundaries_from_columns(data, length, sample, layout, score);
    return LayoutResult::Found;
}

std::string rebuilt_header_text(const InferredLayout& layout, const char* data_file_name) {
    char title[MAX_TITLE_LENGTH + 1];
    std::snprintf(title, sizeof title, "Rebuilt from %s", data_file_name);
    std::string text = std::string("TBX,") + title + "\r\n";
    for (int i = 0; i < layout.field_count; ++i) {
        char lines[64];
        std::snprintf(lines, sizeof lines, "FIELD%02d\r\n%d,%d,%d\r\n", i + 1, layout.lengths[i],
                      default_field_row(i), default_field_column(i));
        text += lines;
    }
    return text;
}

int read_whole_file(const char* dos_name, std::string& bytes) {
    int handle = dos_open(dos_name, DOS_READ_ONLY);
    if (handle < 0) {
        return -1;
    }
    long size = dos_file_size(handle);
    int result = size < 0 ? -1 : 0;
    if (result == 0) {
        bytes.assign(static_cast<size_t>(size), '\0');
        constexpr long CHUNK = 1L << 20;
        for (long at = 0; at < size && result == 0;) {
            int want = static_cast<int>(std::min(CHUNK, size - at));
            int got = dos_read_at(handle, bytes.data() + at, want, at);
            if (got != want) {
                errno = got < 0 ? errno : EIO;  // cut short under the run
                result = -1;
            }
            at += want;
        }
    }
    int saved = errno;
    dos_close(handle);
    errno = saved;
    return result;
}

namespace {

// Writes all of text to the open handle and makes it durable. 0 or -1.
int write_and_sync(int handle, const std::string& text) {
    int count = static_cast<int>(text.size());
    return dos_write(handle, text.data(), count) == count && dos_sync(handle) == 0 ? 0 : -1;
}

}  // namespace

HeaderWrite write_rebuilt_header(const char* header_name, const std::string& text,
                                 char* backup_name, int size) {
    backup_name[0] = '\0';
    char real[MAX_UNIX_PATH];
    char temp[MAX_UNIX_PATH];
    bool exists = real_file_name(header_name, real, sizeof real);
    if (exists) {
        // A header that is no regular file of its own (a directory, a second link) is
        // left alone, as the repair leaves such files.
        if (!plan_replacement(header_name, static_cast<long>(text.size()) * 2, real, temp,
                              sizeof real) ||
            !next_backup_name(real, backup_name, size) || copy_backup(real, backup_name) != 0) {
            backup_name[0] = '\0';
            return HeaderWrite::BackupFailed;
        }
    } else {
        std::snprintf(real, sizeof real, "%s", header_name);
        std::snprintf(temp, sizeof temp, "%s%s", header_name, REPLACEMENT_SUFFIX);
    }
    int handle = exists ? create_replacement(real, temp) : dos_create_new(temp);
    if (handle < 0) {
        return HeaderWrite::WriteFailed;
    }
    int written = write_and_sync(handle, text);
    if (dos_close(handle) != 0 || written != 0 || dos_rename(temp, real) != 0) {
        dos_delete(temp);
        return HeaderWrite::WriteFailed;
    }
    return sync_directory(real) == 0 ? HeaderWrite::Written : HeaderWrite::WriteFailed;
}
