// Decoding of help topics as the help file stores them.
//
// A topic is: body line count n, widest line, then n + 1 lines (title first) each ended by a
// line feed; a line feed directly after a byte 127 or 255 is data (a repeat count). Each line
// is decoded in two passes: (1) unless the line starts with byte 128 (which is dropped), every
// byte above 128 is a blank followed by byte - 128; (2) bytes 1 .. 30 are digrams, 31 is
// "the ", 127 count ch is count copies of ch, anything else is itself.
#pragma once

#include <cstdint>

constexpr int MAX_HELP_TOPIC_BYTES = 2000;
constexpr int HELP_LINE_MAX = 100;   // characters of a decoded line; longer lines are cut
constexpr int HELP_TITLE_MAX = 70;   // a longer title is not shown
constexpr int HELP_LINES_MAX = 256;  // title and at most 255 body lines

extern const char HELP_DIGRAMS[31][3];

// Where one coded line lies in the topic bytes.
struct HelpLineSpan {
    int start;   // offset of its first byte
    int length;  // bytes before its line feed
};

// Splits the lines after the two count bytes; at most max spans. A last line without its
// line feed ends at the end of the bytes. Returns the number of lines found.
int split_help_lines(const uint8_t* topic, int length, HelpLineSpan* spans, int max);

// Decodes one coded line into out (HELP_LINE_MAX + 1 bytes), cutting it at HELP_LINE_MAX
// characters. Returns the decoded length.
int decode_help_line(const uint8_t* coded, int length, char* out);
