// Code page 437, the character set of the PC text screen: each byte's glyph as a Unicode
// code point, as UTF-8, and as a printable ASCII look-alike. Bytes 0-31 and 127 are glyphs
// here (a smiley, arrows, the house), never control codes, so a cell can never drive the
// terminal that shows it.
#pragma once

#include <cstdint>

// The Unicode code point of the glyph of byte ch (byte 0 shows as a space).
uint32_t cp437_code_point(uint8_t ch);
// The glyph as a NUL-terminated UTF-8 sequence of 1 to 3 bytes.
const char* cp437_utf8(uint8_t ch);
// A printable ASCII character (32-126) that looks like the glyph.
char cp437_ascii(uint8_t ch);
