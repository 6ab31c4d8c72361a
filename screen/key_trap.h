// The keyboard trap: a handler on the keyboard interrupt (9) that turns a fixed set of Ctrl
// combinations (Ctrl+C, Ctrl+Break, Ctrl+P, Ctrl+S, ...) into ordinary key words in the BIOS
// keyboard buffer before the BIOS and DOS can act on them. The key reader installs it just
// before it waits for a key and removes it once the key is read, so it is in force only while
// the program waits for the user.
//
// The handler acts only when Ctrl alone is held (no Shift, no Alt, no lock key held down) and
// the key is one of the eleven presses of the table; every other event, releases included,
// goes on to the previous handler.
#pragma once

#include <cstdint>

// The words the trap stores for Ctrl-C and Ctrl-Break: the key's scan code over 0xFF. The
// passes look for them to cancel, the key reader turns them into Esc.
constexpr uint16_t TRAPPED_CTRL_C = 0x2EFF;
constexpr uint16_t TRAPPED_CTRL_BREAK = 0x46FF;

// Hooks interrupt 9 and remembers the previous vector. Installing while installed changes
// nothing (chaining to itself would never end).
void install_key_trap();
// Puts the previous vector back, if the trap is installed.
void remove_key_trap();
bool key_trap_installed();

// Forgets the trap (vector and flag) without touching the interrupt table; reset_pc puts the
// vectors back.
void reset_key_trap();
