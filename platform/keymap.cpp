#include "platform/keymap.h"

#include "platform/pc.h"

namespace {

// Scan codes of the printable characters 32-126 on a US keyboard; upper-case entries and the
// shifted punctuation need Shift.
struct CharKey {
    uint8_t scan;
    bool shifted;
};

CharKey char_key(char c) {
    static const char ROW_NUM[] = "1234567890-=";
    static const char ROW_NUM_SHIFT[] = "!@#$%^&*()_+";
    static const char ROW_Q[] = "qwertyuiop[]";
    static const char ROW_Q_SHIFT[] = "QWERTYUIOP{}";
    static const char ROW_A[] = "asdfghjkl;'`";
    static const char ROW_A_SHIFT[] = "ASDFGHJKL:\"~";
    static const char ROW_Z[] = "\\zxcvbnm,./";
    static const char ROW_Z_SHIFT[] = "|ZXCVBNM<>?";
    struct Row {
        const char* keys;
        uint8_t first_scan;
        bool shifted;
    };
    static const Row ROWS[] = {
        {ROW_NUM, 0x02, false},    {ROW_NUM_SHIFT, 0x02, true}, {ROW_Q, 0x10, false},
        {ROW_Q_SHIFT, 0x10, true}, {ROW_A, 0x1E, false},        {ROW_A_SHIFT, 0x1E, true},
        {ROW_Z, 0x2B, false},      {ROW_Z_SHIFT, 0x2B, true},
    };
    if (c == ' ')
        return {0x39, false};
    for (const Row& row : ROWS) {
        for (int i = 0; row.keys[i] != 0; ++i) {
            if (row.keys[i] != c)
                continue;
            // The backslash key sits at 0x2B, the z row starts at 0x2C.
            uint8_t scan = row.first_scan == 0x2B && i > 0
                               ? static_cast<uint8_t>(0x2C + i - 1)
                               : static_cast<uint8_t>(row.first_scan + i);
            return {scan, row.shifted};
        }
    }
    return {0, false};
}

KeyPress press(uint8_t scan, uint16_t word, uint8_t shift = 0) {
    return {scan, word, shift};
}

// Extended keys: the BIOS scan code of the word, the physical key and the shift held.
bool extended_press(int scan_code, KeyPress& out) {
    const uint16_t word = static_cast<uint16_t>(scan_code << 8);
    const uint8_t sc = static_cast<uint8_t>(scan_code);
    if (sc == 0x0F)
        return out = press(0x0F, word, SHIFT_LEFT), true;  // Shift-Tab
    // Alt with a letter, Esc, Backspace, Enter, the punctuation keys and the keypad's * - +.
    if (sc == 0x01 || sc == 0x0E || (sc >= 0x10 && sc <= 0x35) || sc == 0x37 || sc == 0x4A ||
        sc == 0x4E)
        return out = press(sc, word, SHIFT_ALT), true;
    if (sc >= 0x3B && sc <= 0x53)
        return out = press(sc, word), true;  // F1-F10, keypad keys
    if (sc >= 0x54 && sc <= 0x5D) {
        return out = press(static_cast<uint8_t>(sc - 0x54 + 0x3B), word, SHIFT_LEFT), true;
    }
    if (sc >= 0x5E && sc <= 0x67) {
        return out = press(static_cast<uint8_t>(sc - 0x5E + 0x3B), word, SHIFT_CTRL), true;
    }
    if (sc >= 0x68 && sc <= 0x71) {
        return out = press(static_cast<uint8_t>(sc - 0x68 + 0x3B), word, SHIFT_ALT), true;
    }
    static const uint8_t CTRL_KEYS[][2] = {
        {0x72, 0x37}, {0x73, 0x4B}, {0x74, 0x4D}, {0x75, 0x4F}, {0x76, 0x51}, {0x77, 0x47},
        {0x84, 0x49}, {0x8D, 0x48}, {0x91, 0x50}, {0x92, 0x52}, {0x93, 0x53}, {0x8F, 0x4C},
        {0x8E, 0x4A}, {0x90, 0x4E}, {0x94, 0x0F}, {0x95, 0x35}, {0x96, 0x37},
    };
    for (const auto& k : CTRL_KEYS) {
        if (k[0] == sc)
            return out = press(k[1], word, SHIFT_CTRL), true;
    }
    // Alt with the grey keys: Home .. Del (no word for the keypad's 5, minus and plus
    // positions), keypad /, Tab and keypad Enter.
    if (sc >= 0x97 && sc <= 0xA3 && sc != 0x9A && sc != 0x9C && sc != 0x9E)
        return out = press(static_cast<uint8_t>(sc - 0x50), word, SHIFT_ALT), true;
    static const uint8_t ALT_GREY_KEYS[][2] = {{0xA4, 0x35}, {0xA5, 0x0F}, {0xA6, 0x1C}};
    for (const auto& k : ALT_GREY_KEYS) {
        if (k[0] == sc)
            return out = press(k[1], word, SHIFT_ALT), true;
    }
    if (sc >= 0x78 && sc <= 0x83) {  // Alt-1 .. Alt-0, Alt-minus, Alt-equals
        return out = press(static_cast<uint8_t>(sc - 0x78 + 0x02), word, SHIFT_ALT), true;
    }
    if (sc >= 0x85 && sc <= 0x8C) {  // F11, F12 plain, with Shift, Ctrl, Alt
        static const uint8_t F11_SHIFTS[] = {0, SHIFT_LEFT, SHIFT_CTRL, SHIFT_ALT};
        const int n = sc - 0x85;
        return out = press(static_cast<uint8_t>(0x57 + n % 2), word, F11_SHIFTS[n / 2]), true;
    }
    return false;
}

// The Ctrl combinations the key reader gives codes of their own.
bool special_press(int code, KeyPress& out) {
    static const struct {
        int code;
        uint8_t scan;
        uint16_t word;
        uint8_t shift;
    } SPECIAL[] = {
        {8, 0x0E, 0x0E08, 0},
        {9, 0x0F, 0x0F09, 0},
        {13, 0x1C, 0x1C0D, 0},
        {27, 0x01, 0x011B, 0},
        {10, 0x1C, 0x1C0A, SHIFT_CTRL},
        {28, 0x2B, 0x2B1C, SHIFT_CTRL},
        {29, 0x1B, 0x1B1D, SHIFT_CTRL},
        {30, 0x07, 0x071E, SHIFT_CTRL},
        {31, 0x0C, 0x0C1F, SHIFT_CTRL},
        {127, 0x0E, 0x0E7F, SHIFT_CTRL},
        {227, 0x1A, 0x1A1B, SHIFT_CTRL},
        {200, 0x50, 0x9100, SHIFT_CTRL},
        {201, 0x48, 0x8D00, SHIFT_CTRL},
        {202, 0x4C, 0x8F00, SHIFT_CTRL},
        {210, 0x03, 0x0300, SHIFT_CTRL},
        {250, 0x52, 0x9200, SHIFT_CTRL},
        {254, 0x39, 0x3920, SHIFT_CTRL},
    };
    for (const auto& s : SPECIAL) {
        if (s.code == code)
            return out = press(s.scan, s.word, s.shift), true;
    }
    return false;
}

// Ctrl with a letter: the letter's key with Ctrl held, its character 1 .. 26.
KeyPress ctrl_letter(int code) {
    CharKey k = char_key(static_cast<char>('a' + code - 1));
    return press(k.scan, static_cast<uint16_t>(k.scan << 8 | code), SHIFT_CTRL);
}

}  // namespace

bool key_press_for_code(int key_code, KeyPress& out) {
    if (key_code <= -1001 && key_code >= -1255) {
        // The editor's control keys: Ctrl-H, Ctrl-I and Ctrl-M are the letter keys with Ctrl,
        // not Backspace, Tab and Enter.
        key_code = -key_code - 1000;
        if (key_code == 27) {  // Ctrl-Break; Esc is no control key
            out = press(0x46, 0, SHIFT_CTRL);
            return true;
        }
        if (key_code <= 26) {
            out = ctrl_letter(key_code);
            return true;
        }
    }
    if (key_code == 0) {
        out = press(0, 0);
        return true;
    }
    if (key_code < 0)
        return key_code >= -255 && extended_press(-key_code, out);
    if (key_code > 255)
        return false;
    if (special_press(key_code, out))
        return true;
    if (key_code >= 1 && key_code <= 26) {
        out = ctrl_letter(key_code);
        return true;
    }
    if (key_code >= 32 && key_code <= 126) {
        CharKey k = char_key(static_cast<char>(key_code));
        uint8_t shift = k.shifted ? SHIFT_LEFT : 0;
        out = press(k.scan, static_cast<uint16_t>(k.scan << 8 | key_code), shift);
        return true;
    }
    // Other characters (code page 437 letters, box characters) come as Alt + keypad digits:
    // no scan code of their own.
    out = press(0, static_cast<uint16_t>(key_code));
    return true;
}
