#include "platform/terminal_keys.h"

#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/pc.h"

// A PC key and the four words the BIOS stores for it: plain, with Shift, with Ctrl, with Alt
// (Alt wins over Ctrl, Ctrl over Shift, as in the BIOS keyboard handler). The words are
// those int 16h function 0 returns: grey keys have 0x00 where the BIOS keeps 0xE0. A word of
// 0 means the combination stores nothing.

namespace {

struct PcKey {
    uint8_t scan;
    uint16_t normal;
    uint16_t shifted;
    uint16_t ctrl;
    uint16_t alt;
};

constexpr int MOD_SHIFT = 1;  // the bits of an xterm modifier parameter minus one
constexpr int MOD_ALT = 2;
constexpr int MOD_CTRL = 4;
constexpr int MOD_META = 8;  // taken as Alt

constexpr PcKey KEY_ESCAPE{0x01, 0x011B, 0x011B, 0x011B, 0x0100};
constexpr PcKey KEY_BACK{0x0E, 0x0E08, 0x0E08, 0x0E7F, 0x0E00};
constexpr PcKey KEY_TABULATOR{0x0F, 0x0F09, 0x0F00, 0x9400, 0xA500};
constexpr PcKey KEY_RETURN{0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00};
constexpr PcKey KEY_HOME_{0x47, 0x4700, 0x4700, 0x7700, 0x9700};
constexpr PcKey KEY_UP_{0x48, 0x4800, 0x4800, 0x8D00, 0x9800};
constexpr PcKey KEY_PGUP_{0x49, 0x4900, 0x4900, 0x8400, 0x9900};
constexpr PcKey KEY_LEFT_{0x4B, 0x4B00, 0x4B00, 0x7300, 0x9B00};
constexpr PcKey KEY_CENTRE{0x4C, 0x4C00, 0x4C00, 0x8F00, 0x0000};
constexpr PcKey KEY_RIGHT_{0x4D, 0x4D00, 0x4D00, 0x7400, 0x9D00};
constexpr PcKey KEY_END_{0x4F, 0x4F00, 0x4F00, 0x7500, 0x9F00};
constexpr PcKey KEY_DOWN_{0x50, 0x5000, 0x5000, 0x9100, 0xA000};
constexpr PcKey KEY_PGDN_{0x51, 0x5100, 0x5100, 0x7600, 0xA100};
constexpr PcKey KEY_INSERT{0x52, 0x5200, 0x5200, 0x9200, 0xA200};
constexpr PcKey KEY_DELETE{0x53, 0x5300, 0x5300, 0x9300, 0xA300};
constexpr PcKey KEYPAD_STAR{0x37, 0x372A, 0x372A, 0x9600, 0x3700};
constexpr PcKey KEYPAD_MINUS{0x4A, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00};
constexpr PcKey KEYPAD_PLUS{0x4E, 0x4E2B, 0x4E2B, 0x9000, 0x4E00};
constexpr PcKey KEYPAD_ENTER{0x1C, 0xE00D, 0xE00D, 0xE00A, 0xA600};
constexpr PcKey KEYPAD_SLASH{0x35, 0xE02F, 0xE02F, 0x9500, 0xA400};
constexpr PcKey KEYPAD_DOT{0x53, 0x532E, 0x532E, 0x9300, 0x0000};
constexpr PcKey KEY_F11{0x57, 0x8500, 0x8700, 0x8900, 0x8B00};
constexpr PcKey KEY_F12{0x58, 0x8600, 0x8800, 0x8A00, 0x8C00};
constexpr PcKey NO_KEY{0, 0, 0, 0, 0};

// F1 .. F10 (n = 1 .. 10).
constexpr PcKey function_key(int n) {
    const auto scan = static_cast<uint8_t>(0x3A + n);
    return PcKey{scan, static_cast<uint16_t>(scan << 8), static_cast<uint16_t>((0x53 + n) << 8),
                 static_cast<uint16_t>((0x5D + n) << 8), static_cast<uint16_t>((0x67 + n) << 8)};
}

// The typing keys of the main block: scan code, the characters without and with Shift, and
// the Ctrl and Alt words.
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

// Scan codes of the letters a .. z.
constexpr uint8_t LETTER_SCANS[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

PcKey letter_key(int index) {
    const uint8_t scan = LETTER_SCANS[index];
    return PcKey{scan, static_cast<uint16_t>(scan << 8 | ('a' + index)),
                 static_cast<uint16_t>(scan << 8 | ('A' + index)),
                 static_cast<uint16_t>(scan << 8 | (index + 1)), static_cast<uint16_t>(scan << 8)};
}

PcKey main_key(const MainKey& k) {
    return PcKey{k.scan, static_cast<uint16_t>(k.scan << 8 | static_cast<uint8_t>(k.plain)),
                 static_cast<uint16_t>(k.scan << 8 | static_cast<uint8_t>(k.shifted)), k.ctrl,
                 k.alt};
}

KeyPress make_press(const PcKey& key, int mods) {
    if (mods & MOD_META) {
        mods = (mods & ~MOD_META) | MOD_ALT;
    }
    // Window managers keep Alt with the function keys: Ctrl with F1 .. F10 stands for them.
    if (mods == MOD_CTRL && key.scan >= 0x3B && key.scan <= 0x44 && key.normal == key.scan << 8) {
        mods = MOD_ALT;
    }
    uint16_t word = key.normal;
    if (mods & MOD_ALT) {
        word = key.alt;
    } else if (mods & MOD_CTRL) {
        word = key.ctrl;
    } else if (mods & MOD_SHIFT) {
        word = key.shifted;
    }
    uint8_t shift = 0;
    if (mods & MOD_SHIFT)
        shift |= SHIFT_LEFT;
    if (mods & MOD_CTRL)
        shift |= SHIFT_CTRL;
    if (mods & MOD_ALT)
        shift |= SHIFT_ALT;
    return KeyPress{key.scan, word, shift};
}

// The key that types character c (0x20-0x7E) and whether Shift is needed for it.
bool key_for_char(int c, PcKey& key, int& mods) {
    if (c >= 'a' && c <= 'z') {
        key = letter_key(c - 'a');
        return true;
    }
    if (c >= 'A' && c <= 'Z') {
        key = letter_key(c - 'A');
        mods |= MOD_SHIFT;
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
            mods |= MOD_SHIFT;
            return true;
        }
    }
    return false;
}

const MainKey& main_key_of(char c) {
    for (const MainKey& k : MAIN_KEYS) {
        if (k.plain == c)
            return k;
    }
    return MAIN_KEYS[0];
}

// The key of one byte as a terminal sends it for a key alone, with mods added.
bool byte_key(const KeyDecoder& d, uint8_t b, int mods, KeyPress& out) {
    PcKey key = NO_KEY;
    if (b == d.erase_byte) {
        key = KEY_BACK;
    } else if (b == 0x7F || b == 0x08) {
        // The other of DEL and BS: xterm sends it for Ctrl-Backspace; BS is also Ctrl-H.
        if (b == 0x7F) {
            key = KEY_BACK;
            mods |= MOD_CTRL;
        } else {
            key = letter_key('h' - 'a');
            mods |= MOD_CTRL;
        }
    } else if (b == 0x09) {
        key = KEY_TABULATOR;
    } else if (b == 0x0D) {
        key = KEY_RETURN;
    } else if (b == 0x0A) {
        key = KEY_RETURN;  // Ctrl-J, which terminals also send for Ctrl-Enter
        mods |= MOD_CTRL;
    } else if (b == 0x1B) {
        key = KEY_ESCAPE;
    } else if (b == 0x00) {
        key = main_key(main_key_of('2'));
        mods |= MOD_CTRL;
    } else if (b >= 0x01 && b <= 0x1A) {
        key = letter_key(b - 1);
        mods |= MOD_CTRL;
    } else if (b >= 0x1C && b <= 0x1F) {
        static constexpr char CTRL_CHARS[4] = {'\\', ']', '6', '-'};
        key = main_key(main_key_of(CTRL_CHARS[b - 0x1C]));
        mods |= MOD_CTRL;
    } else if (b >= 0x20 && b < 0x7F) {
        if (!key_for_char(b, key, mods))
            return false;
    } else {
        return false;
    }
    out = make_press(key, mods);
    return true;
}

// A key named by its character code (modifyOtherKeys and CSI-u reports).
bool code_key(const KeyDecoder& d, int code, int mods, KeyPress& out) {
    switch (code) {
        case 8:
        case 127:
            out = make_press(KEY_BACK, mods);
            return true;
        case 9:
            out = make_press(KEY_TABULATOR, mods);
            return true;
        case 13:
            out = make_press(KEY_RETURN, mods);
            return true;
        case 27:
            out = make_press(KEY_ESCAPE, mods);
            return true;
        default:
            break;
    }
    if (code >= 0x20 && code < 0x7F) {
        return byte_key(d, static_cast<uint8_t>(code), mods, out);
    }
    return false;
}

// A character beyond ASCII typed in a UTF-8 terminal: the CP437 character, as the PC's
// Alt + keypad digits enter it (scan code 0).
bool char_key(uint32_t code_point, int mods, KeyPress& out) {
    for (int ch = 128; ch < 256; ++ch) {
        if (cp437_code_point(static_cast<uint8_t>(ch)) == code_point) {
            // Alt with such a character is no PC key.
            if (mods != 0)
                return false;
            out = KeyPress{0, static_cast<uint16_t>(ch), 0};
            return true;
        }
    }
    return false;
}

enum class Parse { Key, Skip, Incomplete, Overlong };

struct ParseResult {
    Parse kind;
    int length;  // bytes used (Key, Skip)
    KeyPress key;
};

ParseResult key_result(int length, const KeyPress& key) {
    return ParseResult{Parse::Key, length, key};
}
ParseResult skip_result(int length) {
    return ParseResult{Parse::Skip, length, {}};
}
constexpr ParseResult INCOMPLETE{Parse::Incomplete, 0, {}};
// A sequence longer than the decoder holds: drop it and what follows up to its final byte.
ParseResult overlong_result(int length) {
    return ParseResult{Parse::Overlong, length, {}};
}

// The modifier bits of an xterm modifier parameter (1 + bits; 0 or 1 for none).
int param_mods(int value) {
    return value >= 2 ? (value - 1) & 0x0F : 0;
}

// The key of a "CSI number ~" sequence (VT220, xterm, rxvt, Linux console).
PcKey tilde_key(int number, int& mods) {
    switch (number) {
        case 1:
        case 7:
            return KEY_HOME_;
        case 2:
            return KEY_INSERT;
        case 3:
            return KEY_DELETE;
        case 4:
        case 8:
            return KEY_END_;
        case 5:
            return KEY_PGUP_;
        case 6:
            return KEY_PGDN_;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return function_key(number - 10);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return function_key(number - 11);
        case 23:
            return KEY_F11;
        case 24:
            return KEY_F12;
        default:
            break;
    }
    // rxvt and the Linux console send Shift-F3 .. Shift-F10 as F13 .. F20.
    static constexpr int SHIFTED_F[] = {25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 8; ++i) {
        if (SHIFTED_F[i] == number) {
            mods |= MOD_SHIFT;
            return function_key(3 + i);
        }
    }
    return NO_KEY;
}

// The key of a cursor-type final byte (CSI or SS3).
PcKey cursor_key(uint8_t final_byte) {
    switch (final_byte) {
        case 'A':
            return KEY_UP_;
        case 'B':
            return KEY_DOWN_;
        case 'C':
            return KEY_RIGHT_;
        case 'D':
            return KEY_LEFT_;
        case 'H':
            return KEY_HOME_;
        case 'F':
            return KEY_END_;
        case 'E':
        case 'G':
            return KEY_CENTRE;
        case 'P':
            return function_key(1);
        case 'Q':
            return function_key(2);
        case 'R':
            return function_key(3);
        case 'S':
            return function_key(4);
        default:
            return NO_KEY;
    }
}

constexpr int MAX_PARAMS = 4;

struct CsiParams {
    int value[MAX_PARAMS];  // numeric parameters; -1 when absent
    int count;
    bool is_private;  // started with < = > ?: a report, not a key
};

// ESC [ ...: parameters, intermediates, final byte.
ParseResult parse_csi(const KeyDecoder& d, const uint8_t* p, int n, int extra) {
    int i = 2;
    if (i < n && p[i] == '[') {  // Linux console F1 .. F5: ESC [ [ A .. E
        if (n < 4)
            return INCOMPLETE;
        if (p[3] >= 'A' && p[3] <= 'E') {
            return key_result(4, make_press(function_key(p[3] - 'A' + 1), extra));
        }
        return skip_result(p[3] >= 0x20 && p[3] < 0x7F ? 4 : 3);
    }
    CsiParams params{{-1, -1, -1, -1}, 0, false};
    bool in_number = false;
    bool in_subparam = false;
    for (; i < n; ++i) {
        const uint8_t b = p[i];
        if (b >= '0' && b <= '9') {
            if (in_subparam || params.count > MAX_PARAMS)
                continue;
            if (!in_number) {
                if (params.count == MAX_PARAMS) {
                    params.count = MAX_PARAMS + 1;  // more than we keep: ignore the rest
                    continue;
                }
                params.value[params.count++] = 0;
                in_number = true;
            }
            int& v = params.value[params.count - 1];
            if (v < 100000)
                v = v * 10 + (b - '0');
        } else if (b == ';') {
            if (!in_number && params.count < MAX_PARAMS)
                params.value[params.count++] = -1;
            in_number = false;
            in_subparam = false;
        } else if (b == ':') {
            in_subparam = true;
        } else if (b >= '<' && b <= '?') {
            params.is_private = true;
        } else {
            break;
        }
    }
    if (params.count > MAX_PARAMS)
        params.count = MAX_PARAMS;
    // rxvt ends shifted keys with '$', which is otherwise an intermediate byte.
    for (; i < n && p[i] >= 0x20 && p[i] <= 0x2F && p[i] != '$'; ++i) {
    }
    if (i >= n)
        return n >= MAX_KEY_BYTES ? overlong_result(n) : INCOMPLETE;
    const uint8_t final_byte = p[i];
    const int length = i + 1;
    if (final_byte != '$' && (final_byte < 0x40 || final_byte > 0x7E)) {
        return skip_result(i);  // broken off by a control byte: drop what came before it
    }
    if (params.is_private)
        return skip_result(length);
    const int p0 = params.value[0];
    const int p1 = params.count > 1 ? params.value[1] : -1;
    int mods = param_mods(p1) | extra;
    KeyPress key{};
    switch (final_byte) {
        case 'Z':
            return key_result(length, make_press(KEY_TABULATOR, mods | MOD_SHIFT));
        case 'a':
        case 'b':
        case 'c':
        case 'd':  // rxvt Shift with the arrows
            if (params.count > 0)
                return skip_result(length);
            return key_result(length,
                              make_press(cursor_key(final_byte - 'a' + 'A'), MOD_SHIFT | extra));
        case 'u':
            if (code_key(d, p0, mods, key))
                return key_result(length, key);
            return skip_result(length);
        case '~':
        case '^':
        case '$':
        case '@': {
            if (p0 == 27) {  // modifyOtherKeys: CSI 27 ; modifiers ; code ~
                const int code = params.count > 2 ? params.value[2] : -1;
                if (code_key(d, code, param_mods(p1) | extra, key))
                    return key_result(length, key);
                return skip_result(length);
            }
            if (final_byte == '^')
                mods |= MOD_CTRL;
            if (final_byte == '$')
                mods |= MOD_SHIFT;
            if (final_byte == '@')
                mods |= MOD_CTRL | MOD_SHIFT;
            const PcKey pc = tilde_key(p0, mods);
            if (pc.scan == 0)
                return skip_result(length);
            return key_result(length, make_press(pc, mods));
        }
        default: {
            const PcKey pc = cursor_key(final_byte);
            if (pc.scan == 0)
                return skip_result(length);
            return key_result(length, make_press(pc, mods));
        }
    }
}

// The keypad in application mode and the SS3 cursor and function keys: ESC O [mods] final.
ParseResult parse_ss3(const uint8_t* p, int n, int extra) {
    int i = 2;
    int number = -1;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) {
        number = (number < 0 ? 0 : number * 10) + (p[i] - '0');
        if (number > 1000)
            number = 1000;
    }
    if (i >= n)
        return n >= MAX_KEY_BYTES ? overlong_result(n) : INCOMPLETE;
    const uint8_t f = p[i];
    const int length = i + 1;
    if (f < 0x40 || f > 0x7E)
        return skip_result(i);
    const int mods = param_mods(number) | extra;
    PcKey key = cursor_key(f);
    int key_mods = 0;
    switch (f) {
        case 'a':
        case 'b':
        case 'c':
        case 'd':  // rxvt Ctrl with the arrows
            key = cursor_key(f - 'a' + 'A');
            key_mods = MOD_CTRL;
            break;
        case 'j':
            key = KEYPAD_STAR;
            break;
        case 'k':
        case 'l':  // the VT220 keypad comma sits where the PC has keypad +
            key = KEYPAD_PLUS;
            break;
        case 'm':
            key = KEYPAD_MINUS;
            break;
        case 'M':
            key = KEYPAD_ENTER;
            break;
        case 'o':
            key = KEYPAD_SLASH;
            break;
        case 'n':
            key = KEYPAD_DOT;
            break;
        case 'X':
            key = main_key(main_key_of('='));
            break;
        default:
            if (f >= 'p' && f <= 'y') {  // keypad digits with Num Lock on
                static constexpr PcKey PAD[10] = {KEY_INSERT, KEY_END_,   KEY_DOWN_,  KEY_PGDN_,
                                                  KEY_LEFT_,  KEY_CENTRE, KEY_RIGHT_, KEY_HOME_,
                                                  KEY_UP_,    KEY_PGUP_};
                const int digit = f - 'p';
                PcKey pad = PAD[digit];
                pad.normal = static_cast<uint16_t>(pad.scan << 8 | ('0' + digit));
                pad.shifted = pad.normal;
                pad.alt = 0;
                key = pad;
            }
            break;
    }
    if (key.scan == 0)
        return skip_result(length);
    return key_result(length, make_press(key, mods | key_mods));
}

// Length of the UTF-8 sequence that starts with lead byte b; 0 when b cannot start one.
int utf8_length(uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

ParseResult parse_utf8(const uint8_t* p, int n, int mods) {
    const int len = utf8_length(p[0]);
    if (len == 0)
        return skip_result(1);
    uint32_t cp = p[0] & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        if (i >= n)
            return INCOMPLETE;
        if ((p[i] & 0xC0) != 0x80)
            return skip_result(i);
        cp = cp << 6 | (p[i] & 0x3F);
    }
    KeyPress key{};
    if (char_key(cp, mods, key))
        return key_result(len, key);
    return skip_result(len);
}

// One key (or bytes to drop) from the front of p.
ParseResult parse_key(const KeyDecoder& d, const uint8_t* p, int n, int extra = 0) {
    KeyPress key{};
    if (p[0] != 0x1B) {
        if (p[0] >= 0x80) {
            if (!d.utf8)
                return skip_result(1);
            return parse_utf8(p, n, 0);
        }
        if (byte_key(d, p[0], 0, key))
            return key_result(1, key);
        return skip_result(1);
    }
    if (n < 2)
        return INCOMPLETE;
    if (p[1] == '[')
        return parse_csi(d, p, n, extra);
    if (p[1] == 'O')
        return parse_ss3(p, n, extra);
    if (p[1] == 0x1B) {
        // ESC ESC sequence: Alt with a cursor or function key (rxvt, older xterm).
        if (n < 3)
            return INCOMPLETE;
        if (p[2] != '[' && p[2] != 'O')
            return key_result(1, make_press(KEY_ESCAPE, 0));
        ParseResult inner = parse_key(d, p + 1, n - 1, MOD_ALT);
        if (inner.kind == Parse::Incomplete)
            return INCOMPLETE;
        inner.length += 1;
        return inner;
    }
    if (p[1] >= 0x80) {
        if (!d.utf8)
            return skip_result(2);
        ParseResult inner = parse_utf8(p + 1, n - 1, MOD_ALT);
        if (inner.kind == Parse::Incomplete)
            return INCOMPLETE;
        inner.length += 1;
        return inner;
    }
    if (byte_key(d, p[1], MOD_ALT, key))
        return key_result(2, key);
    return skip_result(2);
}

// Pending bytes that the escape delay has ended: ESC alone is Esc, ESC and one byte is Alt
// with that byte's key, anything longer is a sequence cut short and is dropped.
ParseResult parse_timed_out(const KeyDecoder& d, const uint8_t* p, int n) {
    KeyPress key{};
    if (p[0] == 0x1B) {
        if (n == 1)
            return key_result(1, make_press(KEY_ESCAPE, 0));
        if (p[1] == 0x1B)
            return key_result(1, make_press(KEY_ESCAPE, 0));
        if (n == 2 && byte_key(d, p[1], MOD_ALT, key))
            return key_result(2, key);
    }
    return skip_result(n);
}

}  // namespace

void reset_key_decoder(KeyDecoder& decoder, uint8_t erase_byte, bool utf8) {
    std::memset(decoder.pending, 0, sizeof decoder.pending);
    decoder.count = 0;
    decoder.erase_byte = erase_byte == 0x08 ? 0x08 : 0x7F;
    decoder.utf8 = utf8;
    decoder.discarding = false;
}

int add_key_bytes(KeyDecoder& decoder, const uint8_t* bytes, int n) {
    int room = MAX_KEY_BYTES - decoder.count;
    if (n > room)
        n = room;
    if (n <= 0)
        return 0;
    std::memcpy(decoder.pending + decoder.count, bytes, static_cast<size_t>(n));
    decoder.count += n;
    return n;
}

bool next_key(KeyDecoder& decoder, bool timed_out, KeyPress& key) {
    while (decoder.count > 0) {
        if (decoder.discarding) {
            const uint8_t b = decoder.pending[0];
            if (b >= 0x20 && b <= 0x7E) {
                std::memmove(decoder.pending, decoder.pending + 1,
                             static_cast<size_t>(decoder.count - 1));
                --decoder.count;
                decoder.discarding = b < 0x40;
                continue;
            }
            decoder.discarding = false;
        }
        ParseResult r = parse_key(decoder, decoder.pending, decoder.count);
        if (r.kind == Parse::Overlong)
            decoder.discarding = true;
        if (r.kind == Parse::Incomplete) {
            if (!timed_out)
                return false;
            r = parse_timed_out(decoder, decoder.pending, decoder.count);
        }
        const int used = r.length < 1 ? 1 : r.length;
        std::memmove(decoder.pending, decoder.pending + used,
                     static_cast<size_t>(decoder.count - used));
        decoder.count -= used;
        if (r.kind == Parse::Key) {
            key = r.key;
            return true;
        }
    }
    return false;
}

bool key_decoder_waiting(const KeyDecoder& decoder) {
    return decoder.count > 0 &&
           parse_key(decoder, decoder.pending, decoder.count).kind == Parse::Incomplete;
}

int escape_delay_ms(const char* escdelay_env, bool over_ssh) {
    if (escdelay_env != nullptr && *escdelay_env != '\0') {
        char* end = nullptr;
        const long value = std::strtol(escdelay_env, &end, 10);
        if (end != nullptr && *end == '\0' && value >= 0) {
            return value > 10000 ? 10000 : static_cast<int>(value);
        }
    }
    return over_ssh ? 100 : 25;
}

int key_press_events(const KeyPress& key, KeyEvent* events) {
    struct Modifier {
        uint8_t flag;
        uint8_t scan;
    };
    static constexpr Modifier MODIFIERS[3] = {
        {SHIFT_CTRL, 0x1D}, {SHIFT_ALT, 0x38}, {SHIFT_LEFT, 0x2A}};
    int n = 0;
    uint8_t held = 0;
    for (const Modifier& m : MODIFIERS) {
        if (key.shift & m.flag) {
            held |= m.flag;
            events[n++] = KeyEvent{m.scan, 0, held};
        }
    }
    events[n++] = KeyEvent{key.scan, key.word, held};
    events[n++] = KeyEvent{static_cast<uint8_t>(key.scan | 0x80), 0, held};
    for (int i = 2; i >= 0; --i) {
        const Modifier& m = MODIFIERS[i];
        if (key.shift & m.flag) {
            held &= static_cast<uint8_t>(~m.flag);
            events[n++] = KeyEvent{static_cast<uint8_t>(m.scan | 0x80), 0, held};
        }
    }
    return n;
}
