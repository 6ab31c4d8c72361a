// Key decoding for the terminal backend: the bytes a terminal sends become the key presses a
// PC keyboard would have made (scan code, the BIOS word of an enhanced keyboard as int 16h
// function 0 returns it, and the shift state of a US layout).
//
// The decoder is a pure function over bytes. It understands the sequences of xterm, tmux,
// rxvt, VT220 and the Linux console: CSI and SS3 forms, xterm modifier parameters, the
// modifyOtherKeys and CSI-u forms, rxvt's ^ $ @ finals, and ESC before a key for Alt. Bytes
// that may still be the start of a longer sequence stay pending until more bytes arrive or
// the caller says the escape delay has passed (a lone ESC is then the Esc key).
//
// Model: KeyDecoder holds the undecoded bytes in arrival order. add_key_bytes appends,
// next_key takes the first complete key off the front; the terminal's answers to status
// requests on the way are counted, never keys. Nothing here reads a clock or a file.
#pragma once

#include <cstdint>

#include "platform/keymap.h"  // KeyPress: scan code, BIOS word (0: stores nothing), shift

constexpr int MAX_KEY_BYTES = 64;  // longest sequence kept while waiting for its end

struct KeyDecoder {
    uint8_t pending[MAX_KEY_BYTES];  // bytes received and not yet decoded, oldest first
    int count;                       // number of pending bytes
    uint8_t erase_byte;              // what the Backspace key sends (0x7F or 0x08)
    bool utf8;                       // typed characters beyond ASCII arrive as UTF-8
    uint8_t byte_chars[128];         // else: the CP437 character of bytes 0x80 .. 0xFF, or 0
    bool discarding;                 // dropping the rest of an overlong sequence
    int status_reports;              // answers to status requests (ESC [ 0 n) not yet taken
};

void reset_key_decoder(KeyDecoder& decoder, uint8_t erase_byte = 0x7F, bool utf8 = true);
// For a terminal without UTF-8: the CP437 character each byte 0x80 .. 0xFF types
// (map[byte - 0x80], 0 for none), from the locale's character set (terminal_info.h).
void set_key_decoder_charset(KeyDecoder& decoder, const uint8_t map[128]);
// Appends up to n bytes; returns how many fit (the rest must be offered again later).
int add_key_bytes(KeyDecoder& decoder, const uint8_t* bytes, int n);
// Takes the next complete key off the pending bytes. With timed_out, bytes that wait for a
// continuation are taken as they stand (ESC alone is Esc, ESC + one byte is Alt + it).
// Returns false when no key can be taken yet.
bool next_key(KeyDecoder& decoder, bool timed_out, KeyPress& key);
// The terminal's answers to status requests decoded since the last call (they are no keys).
int take_status_reports(KeyDecoder& decoder);
// True when pending bytes are an unfinished sequence that only the escape delay can end.
bool key_decoder_waiting(const KeyDecoder& decoder);

// The lone-ESC delay in milliseconds: ESCDELAY when set to a number, else 100 over SSH and
// 25 otherwise.
int escape_delay_ms(const char* escdelay_env, bool over_ssh);

// The keyboard events of one key press as a PC keyboard sends them: modifier keys down, the
// key down, the key up (scan | SCAN_RELEASE), the modifiers up. Each event carries the shift
// state after it. Returns the number of events (at most MAX_KEY_EVENTS).
struct KeyEvent {
    uint8_t scan;        // make or break code
    uint16_t bios_word;  // word to store, 0 for none
    uint8_t shift;       // shift state held during this event
};
constexpr int MAX_KEY_EVENTS = 8;
int key_press_events(const KeyPress& key, KeyEvent* events);
