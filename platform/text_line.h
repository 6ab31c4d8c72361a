// The line reader shared by the header, profile, lookup and key-file readers.
//
// A line ends at CR, LF, CR LF or LF CR; the line end is not stored. The file position is left
// at the start of the following line, so callers may mix these reads with dos_seek and
// dos_read on the same handle.
#pragma once

#include <cstdint>

// Reads the next line of a file opened for reading (a DOS file handle) into buffer, which
// holds n + 1 characters; the text is terminated. Returns the characters stored plus 1 (an
// empty line gives 1), 0 at the end of the file, -1 when the read fails. A line longer than n
// characters comes in parts: the first n characters, then the character behind them is
// skipped, and the next call goes on after it.
int16_t read_text_line(int handle, char* buffer, int n);
