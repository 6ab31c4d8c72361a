// Test helpers for runs on the headless backend: a clean emulated PC with a virtual clock,
// keys from a notation text, and the screen read back as text.
#pragma once

#include <cstdint>
#include <string>

// Resets the emulated PC, switches to the virtual clock and starts the headless backend with
// keys taken from the text (smart-key notation).
void start_headless_run(const char* keys);

// The next key word as int 16h function 0 gives it (waiting for it).
uint16_t read_key_word();

// Row of the emulated screen as UTF-8 text, trailing blanks removed.
std::string screen_row_text(int row);

// Characters of row from column col, count cells, as raw code page 437 bytes.
std::string screen_chars(int row, int col, int count);
