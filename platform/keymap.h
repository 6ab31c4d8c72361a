// The US keyboard as the BIOS sees it: for a key code of the smart-key notation, the key press
// that produces it (physical scan code, the BIOS word int 16h function 0 returns, the shift
// state held). The headless backend types keys with it; the terminal decoder may use it too.
//
// Key codes follow the key reader's convention: 1-255 a character (Ctrl with a letter 1-26),
// 0 the BIOS word 0, -1 to -255 an extended key (minus its BIOS scan code), -1001 to -1255 a
// control key read in the editor (the same key press as code 1-255), and the values the
// reader gives trapped Ctrl combinations (200 Ctrl-Down, 201 Ctrl-Up, 202 Ctrl-keypad 5,
// 210 Ctrl-2, 250 Ctrl-Ins, 254 Ctrl-Space).
//
// No key gives -2 .. -13 (Alt with the digit row is -120 .. -131), -54, -56, -58 (the shift
// keys alone), -57 (Alt-Space keeps its character), -154, -156, -158 and -167 .. -255. While
// the key reader waits, its keyboard trap turns Ctrl-C (3) and Ctrl-Break (the only key that
// stores the word 0, code 0) into the hard cancel, and Ctrl-Up, Ctrl-keypad 5, Ctrl-Down and
// Ctrl-Ins (-141, -143, -145, -146) into 201, 202, 200 and 250. In the editor Ctrl-H comes
// as 2056, never -1008, and a character that is no control key never as -(1000 + c).
#pragma once

#include <cstdint>

struct KeyPress {
    uint8_t scan;   // physical make code (what port 0x60 shows)
    uint16_t word;  // BIOS word: scan code in the high byte, character in the low byte
    uint8_t shift;  // shift flags of 0040:0017 while the key is down
};

// False when no key of a US keyboard gives that code.
bool key_press_for_code(int key_code, KeyPress& press);
