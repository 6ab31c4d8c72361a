// The US keyboard as the BIOS sees it: the one table of its keys. Each key has its make code
// and the four words the BIOS stores for it: plain, with Shift, with Ctrl, with Alt (Alt wins
// over Ctrl, Ctrl over Shift, as in the BIOS keyboard handler). The words are those int 16h
// function 0 returns: grey keys have 0x00 where the BIOS keeps 0xE0. A word of 0 means the
// combination stores nothing.
//
// Both backends type with it: the headless backend asks for the key press of a key code of
// the smart-key notation (key_press_for_code), the terminal decoder (terminal_keys.h) looks up
// the key a byte or an escape sequence names.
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

#include "platform/pc.h"  // SHIFT_* flags, SCAN_BREAK

struct KeyPress {
    uint8_t scan;   // physical make code (what port 0x60 shows)
    uint16_t word;  // BIOS word: scan code in the high byte, character in the low byte
    uint8_t shift;  // shift flags of BDA_SHIFT_FLAGS while the key is down
};

struct PcKey {
    uint8_t scan;      // make code
    uint16_t normal;   // word of the key alone
    uint16_t shifted;  // with Shift
    uint16_t ctrl;     // with Ctrl
    uint16_t alt;      // with Alt
};

// Make codes of the shift keys.
constexpr uint8_t SCAN_CTRL = 0x1D;
constexpr uint8_t SCAN_LEFT_SHIFT = 0x2A;
constexpr uint8_t SCAN_ALT = 0x38;

// The keys that type no character of their own, by name.
constexpr PcKey PC_ESCAPE{0x01, 0x011B, 0x011B, 0x011B, 0x0100};
constexpr PcKey PC_BACKSPACE{0x0E, 0x0E08, 0x0E08, 0x0E7F, 0x0E00};
constexpr PcKey PC_TAB{0x0F, 0x0F09, 0x0F00, 0x9400, 0xA500};
constexpr PcKey PC_ENTER{0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00};
constexpr PcKey PC_HOME{0x47, 0x4700, 0x4700, 0x7700, 0x9700};
constexpr PcKey PC_UP{0x48, 0x4800, 0x4800, 0x8D00, 0x9800};
constexpr PcKey PC_PGUP{0x49, 0x4900, 0x4900, 0x8400, 0x9900};
constexpr PcKey PC_LEFT{0x4B, 0x4B00, 0x4B00, 0x7300, 0x9B00};
constexpr PcKey PC_CENTRE{0x4C, 0x4C00, 0x4C00, 0x8F00, 0x0000};  // keypad 5
constexpr PcKey PC_RIGHT{0x4D, 0x4D00, 0x4D00, 0x7400, 0x9D00};
constexpr PcKey PC_END{0x4F, 0x4F00, 0x4F00, 0x7500, 0x9F00};
constexpr PcKey PC_DOWN{0x50, 0x5000, 0x5000, 0x9100, 0xA000};
constexpr PcKey PC_PGDN{0x51, 0x5100, 0x5100, 0x7600, 0xA100};
constexpr PcKey PC_INSERT{0x52, 0x5200, 0x5200, 0x9200, 0xA200};
constexpr PcKey PC_DELETE{0x53, 0x5300, 0x5300, 0x9300, 0xA300};
constexpr PcKey PC_PAD_STAR{0x37, 0x372A, 0x372A, 0x9600, 0x3700};
constexpr PcKey PC_PAD_MINUS{0x4A, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00};
constexpr PcKey PC_PAD_PLUS{0x4E, 0x4E2B, 0x4E2B, 0x9000, 0x4E00};
constexpr PcKey PC_PAD_ENTER{0x1C, 0xE00D, 0xE00D, 0xE00A, 0xA600};
constexpr PcKey PC_PAD_SLASH{0x35, 0xE02F, 0xE02F, 0x9500, 0xA400};
constexpr PcKey PC_PAD_DOT{0x53, 0x532E, 0x532E, 0x9300, 0x0000};
constexpr PcKey PC_PRINT_SCREEN{0x37, 0x0000, 0x0000, 0x7200, 0x0000};  // only Ctrl stores
constexpr PcKey PC_F11{0x57, 0x8500, 0x8700, 0x8900, 0x8B00};
constexpr PcKey PC_F12{0x58, 0x8600, 0x8800, 0x8A00, 0x8C00};
constexpr PcKey PC_NO_KEY{0, 0, 0, 0, 0};

// F1 .. F10 (n = 1 .. 10).
constexpr PcKey function_key(int n) {
    const auto scan = static_cast<uint8_t>(0x3A + n);
    return PcKey{scan, static_cast<uint16_t>(scan << 8), static_cast<uint16_t>((0x53 + n) << 8),
                 static_cast<uint16_t>((0x5D + n) << 8), static_cast<uint16_t>((0x67 + n) << 8)};
}

// The key of the letter 'a' + index (index 0 .. 25).
PcKey letter_key(int index);
// The key that types the printable ASCII character c (0x20 .. 0x7E); shifted tells whether
// Shift is held for it. False for any other character.
bool key_for_char(int c, PcKey& key, bool& shifted);

// Ctrl-Break, the hard cancel: the only key press that stores the word 0.
constexpr KeyPress CTRL_BREAK_PRESS{SCAN_BREAK, 0, SHIFT_CTRL};
// Ctrl-Break or Ctrl-C, the keys of the hard cancel: they end the current step or the run and
// never answer a question.
bool is_hard_cancel(const KeyPress& press);

// The key press that gives key_code; false when no key of a US keyboard gives that code.
bool key_press_for_code(int key_code, KeyPress& press);
