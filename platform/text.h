// Text helpers of the DOS runtime, for every layer above: trailing blanks and bounded copies
// of zero-terminated texts. Blanks are spaces only (a tab is text). No helper scans further
// than TEXT_LIMIT characters, so a text that lost its terminator cannot run them off.
#pragma once

#include <cstddef>

constexpr int TEXT_LIMIT = 32000;  // characters a helper scans at most

// Removes trailing spaces in place; returns the new length.
int trim_right(char* text);
// Length of text without its trailing spaces; 0 for a null text.
int trimmed_length(const char* text);
// Length of the first count characters of text (no terminator needed) without trailing
// spaces.
int trimmed_length(const char* text, int count);

// Copies source into a buffer of size bytes, cut to size - 1 characters, terminated. The two
// may overlap.
void copy_text(char* destination, const char* source, std::size_t size);
