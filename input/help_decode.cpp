/*
 * Turns the coded bytes of a help topic into readable text in two steps: one function finds where
 * each line lies, without copying, and the other expands one such span into a terminated string.
 * Neither keeps state between calls, so lines can be decoded in any order.
 */
#include "input/help_decode.h"

#include <cstring>

const char HELP_DIGRAMS[31][3] = {
    "",   "he", "th", "er", "in", "te", "is", "or", "re", "el", "\xE0\xE0",
    "an", "es", "nt", "to", "on", "en", "le", "um", "ou", "be", "ll",
    "ne", "lp", "ng", "ti", "st", "fo", "co", "pr", "ar",
};

int split_help_lines(const uint8_t* topic, int length, HelpLineSpan* spans, int max) {
    int count = 0;
    int start = 2;
    for (int i = 2; i < length && count < max; ++i) {
        // Without i > start, a widest-line byte of 127 just before the title would pass as a run
        // marker.
        bool repeat_count = i > start && (topic[i - 1] == 127 || topic[i - 1] == 255);
        if (topic[i] == 10 && !repeat_count) {
            spans[count++] = {start, i - start};
            start = i + 1;
        }
    }
    // A topic that ends in a line feed leaves start equal to length, so no empty line is added.
    if (start < length && count < max)
        spans[count++] = {start, length - start};
    return count;
}

namespace {

struct LineWriter {
    char* out;
    int length;
    // Characters past the limit are dropped, which keeps room for the terminator.
    void put(char c) {
        if (length < HELP_LINE_MAX)
            out[length++] = c;
    }
    void put(const char* text) {
        while (*text)
            put(*text++);
    }
};

}  // namespace

int decode_help_line(const uint8_t* coded, int length, char* out) {
    // Pass 1 into a scratch line of at most twice the coded bytes.
    uint8_t blanks[2 * MAX_HELP_TOPIC_BYTES + 2];
    int n = 0;
    if (length > MAX_HELP_TOPIC_BYTES)
        length = MAX_HELP_TOPIC_BYTES;
    if (length > 0 && coded[0] == 128) {
        memcpy(blanks, coded + 1, static_cast<size_t>(length - 1));
        n = length - 1;
    } else {
        for (int i = 0; i < length; ++i) {
            if (coded[i] > 128) {
                // 129 becomes a blank and 1, which pass 2 expands to " he".
                blanks[n++] = ' ';
                blanks[n++] = static_cast<uint8_t>(coded[i] - 128);
            } else {
                blanks[n++] = coded[i];
            }
        }
    }
    // Pass 2.
    LineWriter w{out, 0};
    for (int i = 0; i < n; ++i) {
        uint8_t b = blanks[i];
        if (b >= 1 && b <= 30) {
            w.put(HELP_DIGRAMS[b]);
        } else if (b == 31) {
            w.put("the ");
        } else if (b == 127) {
            int count = i + 1 < n ? blanks[i + 1] : 0;
            char ch = i + 2 < n ? static_cast<char>(blanks[i + 2]) : ' ';
            for (int k = 0; k < count; ++k)
                w.put(ch);
            // Skips the count and the character; the loop's own step passes the 127.
            i += 2;
        } else {
            w.put(static_cast<char>(b));
        }
    }
    out[w.length] = '\0';
    return w.length;
}
