// A clean interactive library on the headless backend, for the tests of input/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/keys.h"

// Resets every module of the library and the emulated PC, and starts the headless backend
// with keys in smart-key notation. Colours as the repair program sets them.
void start_ui(const char* keys);

// The screens the headless backend wrote before each key it took, row by row (UTF-8).
std::vector<std::vector<std::string>> snapshot_screens();

// Every cell of the screen, row by row, to compare a whole screen before and after.
std::vector<uint16_t> whole_screen();

// A row as the snapshots show it: the code page 437 bytes as UTF-8, trailing blanks gone.
std::string shown(const std::string& cp437_bytes);

// Puts a key into the BIOS keyboard buffer as if typed while the program was busy.
void type_ahead(int key_code);

// Calls read_key count times; the keys delivered.
std::vector<int> read_keys(int count);
