// The one keyboard reader of the library and its shared state.
//
// Three layers, lowest first:
//   get_key    waits for one BIOS key word (with the keyboard trap installed only while it
//              waits) and turns it into a KeyCode;
//   fetch_key  one key from the keyboard: runs the memorizing dialogue on Alt-Y and hands
//              every other key to the smart-key recorder;
//   read_key   the reader every prompt uses: keys still queued in playback_text come first
//              (smart keys, "/KEYIN", type-ahead), then the keyboard; hot keys are acted on
//              here and never reach the caller (Ins is acted on and delivered).
//
// KeyCode, the value every other module tests keys by:
//     1 .. 255      the character of the key (code page 437); Ctrl+letter is 1 .. 26
//     0             a BIOS word of 0
//     -1 .. -255    an extended key (character byte 0): minus its BIOS scan code
//     -1001..-1255  only while editor_active: a control key with code c is -(1000 + c)
//     2056, 6939    only while editor_active: character 8 that is not Backspace (Ctrl-H);
//                   character 27 that is neither Esc nor Ctrl-[
//
// How get_key turns a BIOS word (scan code << 8 | character) into a KeyCode:
//  1. The value starts as the character byte.
//  2. While editor_active: character 27 in a word other than 0x011B becomes 6939; character
//     8 in a word other than 0x0E08 becomes 2056.
//  3. These words are translated and count as control keys ("control mark"):
//        0x03FF Ctrl-2 -> 210         0x2B1C Ctrl-backslash -> 28
//        0x071E Ctrl-6 -> 30          0x2EFF Ctrl-C -> 27 (3 while editor_active)
//        0x0C1F Ctrl-minus -> 31      0x372A keypad * -> 42
//        0x0E7F Ctrl-Backspace -> 127 0x46FF Ctrl-Break -> 27
//        0x19FF Ctrl-P -> 16          0x48FF Ctrl-Up -> 201
//        0x1A1B Ctrl-[ -> 227         0x4A2D keypad minus -> 45
//        0x1B1D Ctrl-] -> 29          0x4CFF Ctrl-keypad 5 -> 202
//        0x1C0A Ctrl-Enter -> 10      0x4E2B keypad + -> 43
//        0x1FFF Ctrl-S -> 19          0x50FF Ctrl-Down -> 200
//                                     0x52FF Ctrl-Ins -> 250
//     (the ...FF, ...FA and ...FE words are made by the keyboard trap, screen/key_trap.h)
//  4. Any other word: a value 27 sets cancel_flag 1; a value 0 becomes minus the scan code;
//     a value 1 .. 26 whose scan code is a letter key (16-25, 30-38, 44-50) is a control key.
//     The trap's Ctrl-. (0x34FA) and Ctrl-Space (0x39FE) come out as 250 and 254.
//  5. A control key with value 27 sets cancel_flag 2 (Ctrl-C, Ctrl-Break outside the
//     editor); while editor_active every control key becomes -(1000 + value).
// The keypad Enter word 0xE00D reaches get_key as 0x1C0D, so it is 13 everywhere.
//
// The inverse, for a backend that must produce a given KeyCode k (a US keyboard):
//     k = 1 .. 26 (not 8, 9, 13): Ctrl+letter, word scan << 8 | k (Ctrl-C, Ctrl-P and Ctrl-S
//       pressed with Ctrl alone while a key is awaited are rewritten by the trap; both
//       forms give k outside the editor). 8 Backspace 0x0E08, 9 Tab 0x0F09, 13 Enter 0x1C0D,
//       27 Esc 0x011B, 10 Ctrl-Enter 0x1C0A, 28 0x2B1C, 29 0x1B1D, 30 0x071E, 31 0x0C1F,
//       127 0x0E7F, 200 0x50FF, 201 0x48FF, 202 0x4CFF, 210 0x03FF, 227 0x1A1B, 250 0x52FF,
//       254 0x39FE; a printable character: its own key (42 '*', 43 '+', 45 '-' the main keys
//       are fine); any other 128 .. 255: the character with scan code 0 (Alt+keypad entry).
//     k = 0: the word 0.
//     k = -1 .. -255: the word (-k) << 8 with character 0 (Alt-H 0x2300, F10 0x4400).
//     k = -(1000 + c) (editor): the control key that gives c by rules 3 and 4.
//     k = 2056: Ctrl-H 0x2308. k = 6939: character 27 with another scan code, e.g. 0x001B.
//
// Smart-key text notation (playback_text, smart-key slots, key files, "/KEYIN"; the number
// of "[n]" is read by platform/key_notation.h, as in the headless backend):
//     a character other than "[" and "^"     that character
//     "[" n "]", 1 <= n <= 1600, at most four characters between the brackets (leading
//                blanks and a sign allowed)  KeyCode n for n <= 255, 256 - n for n >= 256
//                                            ("[324]" F10, "[329]" PgUp, "[1259]" -1003)
//     "[" without such a number               "[" itself
//     "^1" .. "^9", "^0", "^-", "^="          the text of smart key Alt-1 .. Alt-equals
//     "^k", "^K"                             pause: the keyboard takes over until Enter,
//                                            F10 or Ctrl-A (that key is swallowed)
//     "^" with any other character after it  "^" itself; the character after it is read
//                                            on as notation ("^x" gives "^" then "x")
//     "^" at the very end                    "^" itself
//     "[94]"                                 "^" as a key of its own: never a reference
//                                            or a pause, whatever follows it
//     "(" title ")" at the start of a stored smart key: removed before the text plays.
//
// Coordinates: place_cursor takes 1-based rows and columns; everything else 0-based.
#pragma once

#include <cstdint>

using KeyCode = int16_t;

constexpr KeyCode KEY_CTRL_A = 1;
constexpr KeyCode KEY_CTRL_B = 2;
constexpr KeyCode KEY_CTRL_C = 3;
constexpr KeyCode KEY_CTRL_D = 4;
constexpr KeyCode KEY_CTRL_E = 5;
constexpr KeyCode KEY_CTRL_F = 6;
constexpr KeyCode KEY_CTRL_G = 7;
constexpr KeyCode KEY_BACKSPACE = 8;
constexpr KeyCode KEY_TAB = 9;
constexpr KeyCode KEY_CTRL_J = 10;
constexpr KeyCode KEY_CTRL_K = 11;
constexpr KeyCode KEY_CTRL_L = 12;
constexpr KeyCode KEY_ENTER = 13;
constexpr KeyCode KEY_CTRL_P = 16;
constexpr KeyCode KEY_CTRL_R = 18;
constexpr KeyCode KEY_CTRL_W = 23;
constexpr KeyCode KEY_CTRL_Z = 26;
constexpr KeyCode KEY_ESC = 27;
constexpr KeyCode KEY_SHIFT_TAB = -15;
constexpr KeyCode KEY_ALT_T = -20;
constexpr KeyCode KEY_ALT_Y = -21;
constexpr KeyCode KEY_ALT_P = -25;
constexpr KeyCode KEY_ALT_D = -32;
constexpr KeyCode KEY_ALT_H = -35;
constexpr KeyCode KEY_ALT_C = -46;
constexpr KeyCode KEY_ALT_M = -50;
constexpr KeyCode KEY_F1 = -59;
constexpr KeyCode KEY_F2 = -60;
constexpr KeyCode KEY_F3 = -61;
constexpr KeyCode KEY_F4 = -62;
constexpr KeyCode KEY_F5 = -63;
constexpr KeyCode KEY_F6 = -64;
constexpr KeyCode KEY_F7 = -65;
constexpr KeyCode KEY_F8 = -66;
constexpr KeyCode KEY_F9 = -67;
constexpr KeyCode KEY_F10 = -68;
constexpr KeyCode KEY_HOME = -71;
constexpr KeyCode KEY_UP = -72;
constexpr KeyCode KEY_PGUP = -73;
constexpr KeyCode KEY_LEFT = -75;
constexpr KeyCode KEY_RIGHT = -77;
constexpr KeyCode KEY_END = -79;
constexpr KeyCode KEY_DOWN = -80;
constexpr KeyCode KEY_PGDN = -81;
constexpr KeyCode KEY_INS = -82;
constexpr KeyCode KEY_DEL = -83;
constexpr KeyCode KEY_ALT_F1 = -104;  // Alt-F1 .. Alt-F10 are -104 .. -113
constexpr KeyCode KEY_ALT_F10 = -113;
constexpr KeyCode KEY_CTRL_LEFT = -115;
constexpr KeyCode KEY_CTRL_RIGHT = -116;
constexpr KeyCode KEY_CTRL_END = -117;
constexpr KeyCode KEY_CTRL_PGDN = -118;
constexpr KeyCode KEY_CTRL_HOME = -119;
constexpr KeyCode KEY_CTRL_PGUP = -132;
constexpr KeyCode KEY_ALT_1 = -120;  // Alt-1 .. Alt-9, Alt-0, Alt-minus, Alt-equals
constexpr KeyCode KEY_ALT_EQUALS = -131;
// Only while editor_active (see the model above).
constexpr int EDITOR_CONTROL_BASE = 1000;  // a control key c arrives as -(1000 + c)
constexpr KeyCode KEY_EDITOR_CTRL_H = 2056;
constexpr KeyCode KEY_EDITOR_ESC_CHAR = 6939;
// "No key": left in current_key by dialogues that consumed their key (the help viewer).
constexpr KeyCode KEY_NONE = 1234;

// The library's date, shown by Ctrl-Z.
inline constexpr char LIBRARY_DATE[] = "Jun 30 1989";

constexpr int PLAYBACK_SIZE = 1666;       // playback_text with its terminator
constexpr int SLOT_PLAY_MAX = 320;        // characters of one smart key that are played
constexpr int NESTED_PLAYBACK_MAX = 640;  // playback_text after a "^n" reference

// Shared state of the reader (load-time values in brackets).
extern int cancel_flag;                    // 0 ok; 1 Esc; 2 Ctrl-C/Ctrl-Break; 13 RECORD_FAILED [0]
extern KeyCode current_key;                // the key read_key delivered last [0]
extern char last_key_char[2];              // low byte of the last key read_key took, and a 0 [0, 0]
extern char playback_text[PLAYBACK_SIZE];  // keys still to be delivered, in notation [""]
extern int insert_mode;                    // 1 insert, 0 overtype [0]
extern int entry_pause;    // playback paused at "^k": keys come from the keyboard [0]
extern int editor_active;  // set by the text editor while it reads keys [0]
extern int help_topic;     // help topic of the prompt on screen [0]
extern int help_blocked;   // non-zero while help shows or a box forbids help [0]
extern int auto_help;      // toggled by Alt-T; field input shows help when set [0]

// Waits for one key from the BIOS and translates it (model above). Sets cancel_flag.
KeyCode get_key();
// One key from the keyboard after the memorizing step; 255 is taken as Esc, and Esc
// empties playback_text. The cursor is where it was on entry.
KeyCode fetch_key();
// Moves a key typed while playback runs into playback_text (before a "^k"/"^K" mark when
// there is one; "[" and "^" as "[91]" and "[94]", so they stay the keys they are). Returns 1 when
// the key was Esc (cancel_flag 1), else 0. A key whose text does not fit in playback_text is
// dropped with the refusal beep.
int merge_typeahead();
// Delivers one key in current_key (its low byte in last_key_char), acting on hot keys.
void read_key();
// Called whenever playback_text was given keys without a key from the keyboard (a "^n"
// expansion, a paste): when it now holds a text it held after an earlier such time, it
// would play for ever (a smart key that plays itself, with or without typing a key each
// round), so it is emptied with the 800 Hz tone.
void stop_repeating_playback();
// What played so far says nothing about what plays next: a key came from the keyboard or
// a smart key changed.
void forget_playback_history();
// 1-based row and column; row taken modulo 25, columns of 80 and more wrap to the next row.
void place_cursor(int row, int column);

// True while the text editor runs, also while a hot key's dialogue is open over it (which
// reads its keys as a prompt, with editor_active 0): what the editor refuses inside itself
// (the calculator, Alt-M) stays refused there.
bool editor_running();

// Puts the reader's state back to its load-time values.
void reset_keys();
