// The US keyboard; see keymap.h. The typing keys are two small tables (the letters by their
// make codes, the other keys of the main block with their characters); the key presses of
// the notation's codes are looked up in them and in the named keys of keymap.h.
#include "platform/keymap.h"

namespace {

// The typing keys of the main block other than the letters: make code, the characters
// without and with Shift, and the Ctrl and Alt words.
struct MainKey {
    uint8_t scan;
    char plain;
    char shifted;
    uint16_t ctrl;
    uint16_t alt;
};

constexpr MainKey MAIN_KEYS[] = {
    {0x02, '1', '!', 0, 0x7800},      {0x03, '2', '@', 0x0300, 0x7900},
    {0x04, '3', '#', 0, 0x7A00},      {0x05, '4', '$', 0, 0x7B00},
    {0x06, '5', '%', 0, 0x7C00},      {0x07, '6', '^', 0x071E, 0x7D00},
    {0x08, '7', '&', 0, 0x7E00},      {0x09, '8', '*', 0, 0x7F00},
    {0x0A, '9', '(', 0, 0x8000},      {0x0B, '0', ')', 0, 0x8100},
    {0x0C, '-', '_', 0x0C1F, 0x8200}, {0x0D, '=', '+', 0, 0x8300},
    {0x1A, '[', '{', 0x1A1B, 0x1A00}, {0x1B, ']', '}', 0x1B1D, 0x1B00},
    {0x27, ';', ':', 0, 0x2700},      {0x28, '\'', '"', 0, 0x2800},
    {0x29, '`', '~', 0, 0x2900},      {0x2B, '\\', '|', 0x2B1C, 0x2B00},
    {0x33, ',', '<', 0, 0x3300},      {0x34, '.', '>', 0, 0x3400},
    {0x35, '/', '?', 0, 0x3500},      {0x39, ' ', ' ', 0x3920, 0x3920},
};

// Make codes of the letters a .. z.
constexpr uint8_t LETTER_SCANS[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

constexpr PcKey main_key(const MainKey& k) {
    return PcKey{k.scan, static_cast<uint16_t>(k.scan << 8 | static_cast<uint8_t>(k.plain)),
                 static_cast<uint16_t>(k.scan << 8 | static_cast<uint8_t>(k.shifted)), k.ctrl,
                 k.alt};
}

// The main-block key whose plain character is c.
constexpr PcKey main_key_of(char c) {
    for (const MainKey& k : MAIN_KEYS) {
        if (k.plain == c)
            return main_key(k);
    }
    return PC_NO_KEY;
}

// Which word of a key a press stores, and the shift held for it.
enum class Level { Normal, Shifted, Ctrl, Alt };

constexpr Level LEVELS[] = {Level::Normal, Level::Shifted, Level::Ctrl, Level::Alt};

uint16_t word_at(const PcKey& key, Level level) {
    switch (level) {
        case Level::Normal:
            return key.normal;
        case Level::Shifted:
            return key.shifted;
        case Level::Ctrl:
            return key.ctrl;
        case Level::Alt:
            return key.alt;
    }
    return 0;
}

KeyPress press_at(const PcKey& key, Level level) {
    static constexpr uint8_t SHIFTS[] = {0, SHIFT_LEFT, SHIFT_CTRL, SHIFT_ALT};
    return KeyPress{key.scan, word_at(key, level), SHIFTS[static_cast<int>(level)]};
}

// The keys without a character of their own, in the order an extended word is looked up.
constexpr PcKey NAMED_KEYS[] = {
    PC_ESCAPE,    PC_BACKSPACE, PC_TAB,     PC_ENTER,        PC_HOME,      PC_UP,
    PC_PGUP,      PC_LEFT,      PC_CENTRE,  PC_RIGHT,        PC_END,       PC_DOWN,
    PC_PGDN,      PC_INSERT,    PC_DELETE,  PC_PAD_STAR,     PC_PAD_MINUS, PC_PAD_PLUS,
    PC_PAD_ENTER, PC_PAD_SLASH, PC_PAD_DOT, PC_PRINT_SCREEN, PC_F11,       PC_F12,
};

// The key and level that store word: the named keys, F1 .. F10, the letters, the main keys.
bool find_word(uint16_t word, KeyPress& out) {
    auto try_key = [&](const PcKey& key) {
        for (Level level : LEVELS) {
            if (word_at(key, level) == word) {
                out = press_at(key, level);
                return true;
            }
        }
        return false;
    };
    for (const PcKey& key : NAMED_KEYS) {
        if (try_key(key))
            return true;
    }
    for (int n = 1; n <= 10; ++n) {
        if (try_key(function_key(n)))
            return true;
    }
    for (int i = 0; i < 26; ++i) {
        if (try_key(letter_key(i)))
            return true;
    }
    for (const MainKey& k : MAIN_KEYS) {
        if (try_key(main_key(k)))
            return true;
    }
    return false;
}

// Extended keys (code -scan): the key that stores the word scan << 8. The notation has
// always typed Alt with Ctrl or Left Shift alone and Num Lock or Scroll Lock alone, which
// store no word on a PC, and leaves Ctrl-2 to its own code 210.
bool extended_press(uint8_t scan, KeyPress& out) {
    static constexpr KeyPress NOTATION_ONLY[] = {
        {SCAN_CTRL, 0x1D00, SHIFT_ALT},
        {SCAN_LEFT_SHIFT, 0x2A00, SHIFT_ALT},
        {0x45, 0x4500, 0},
        {SCAN_BREAK, 0x4600, 0},
    };
    for (const KeyPress& p : NOTATION_ONLY) {
        if (p.scan == scan)
            return out = p, true;
    }
    if (scan == main_key_of('2').scan)
        return false;
    return find_word(static_cast<uint16_t>(scan << 8), out);
}

// The Ctrl combinations and keys the key reader gives codes of their own.
struct SpecialCode {
    int code;
    PcKey key;
    Level level;
};

constexpr SpecialCode SPECIAL_CODES[] = {
    {8, PC_BACKSPACE, Level::Normal},
    {9, PC_TAB, Level::Normal},
    {13, PC_ENTER, Level::Normal},
    {27, PC_ESCAPE, Level::Normal},
    {10, PC_ENTER, Level::Ctrl},
    {28, main_key_of('\\'), Level::Ctrl},
    {29, main_key_of(']'), Level::Ctrl},
    {30, main_key_of('6'), Level::Ctrl},
    {31, main_key_of('-'), Level::Ctrl},
    {127, PC_BACKSPACE, Level::Ctrl},
    {227, main_key_of('['), Level::Ctrl},
    {200, PC_DOWN, Level::Ctrl},
    {201, PC_UP, Level::Ctrl},
    {202, PC_CENTRE, Level::Ctrl},
    {210, main_key_of('2'), Level::Ctrl},
    {250, PC_INSERT, Level::Ctrl},
    {254, main_key_of(' '), Level::Ctrl},
};

bool special_press(int code, KeyPress& out) {
    for (const SpecialCode& s : SPECIAL_CODES) {
        if (s.code == code)
            return out = press_at(s.key, s.level), true;
    }
    return false;
}

// Ctrl with a letter: the letter's key with Ctrl held, its character 1 .. 26.
KeyPress ctrl_letter(int code) {
    return press_at(letter_key(code - 1), Level::Ctrl);
}

}  // namespace

PcKey letter_key(int index) {
    const uint8_t scan = LETTER_SCANS[index];
    return PcKey{scan, static_cast<uint16_t>(scan << 8 | ('a' + index)),
                 static_cast<uint16_t>(scan << 8 | ('A' + index)),
                 static_cast<uint16_t>(scan << 8 | (index + 1)), static_cast<uint16_t>(scan << 8)};
}

bool key_for_char(int c, PcKey& key, bool& shifted) {
    shifted = false;
    if (c >= 'a' && c <= 'z') {
        key = letter_key(c - 'a');
        return true;
    }
    if (c >= 'A' && c <= 'Z') {
        key = letter_key(c - 'A');
        shifted = true;
        return true;
    }
    for (const MainKey& k : MAIN_KEYS) {
        if (c == k.plain) {
            key = main_key(k);
            return true;
        }
    }
    for (const MainKey& k : MAIN_KEYS) {
        if (c == k.shifted) {
            key = main_key(k);
            shifted = true;
            return true;
        }
    }
    return false;
}

bool is_hard_cancel(const KeyPress& press) {
    return (press.scan == SCAN_BREAK && (press.shift & SHIFT_CTRL) != 0) ||
           press.word == letter_key('c' - 'a').ctrl;
}

bool key_press_for_code(int key_code, KeyPress& out) {
    if (key_code <= -1001 && key_code >= -1255) {
        // The editor's control keys: Ctrl-H, Ctrl-I and Ctrl-M are the letter keys with Ctrl,
        // not Backspace, Tab and Enter.
        key_code = -key_code - 1000;
        if (key_code == 27) {  // Ctrl-Break; Esc is no control key
            out = CTRL_BREAK_PRESS;
            return true;
        }
        if (key_code <= 26) {
            out = ctrl_letter(key_code);
            return true;
        }
    }
    if (key_code == 0) {
        out = KeyPress{0, 0, 0};
        return true;
    }
    if (key_code < 0)
        return key_code >= -255 && extended_press(static_cast<uint8_t>(-key_code), out);
    if (key_code > 255)
        return false;
    if (special_press(key_code, out))
        return true;
    if (key_code >= 1 && key_code <= 26) {
        out = ctrl_letter(key_code);
        return true;
    }
    PcKey key{};
    bool shifted = false;
    if (key_for_char(key_code, key, shifted)) {
        out = press_at(key, shifted ? Level::Shifted : Level::Normal);
        return true;
    }
    // Other characters (code page 437 letters, box characters) come as Alt + keypad digits:
    // no scan code of their own.
    out = KeyPress{0, static_cast<uint16_t>(key_code), 0};
    return true;
}
