// Key decoding; see terminal_keys.h for the model. The key of a byte or an escape sequence
// comes from the one table of the keyboard (keymap.h), with the modifiers an xterm modifier
// parameter names.
#include "platform/terminal_keys.h"

#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/pc.h"

namespace {

constexpr int MOD_SHIFT = 1;  // the bits of an xterm modifier parameter minus one
constexpr int MOD_ALT = 2;
constexpr int MOD_CTRL = 4;
constexpr int MOD_META = 8;  // taken as Alt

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

// The key that types character c (0x20-0x7E), with Shift added to mods when it needs it.
bool typing_key(int c, PcKey& key, int& mods) {
    bool shifted = false;
    if (!key_for_char(c, key, shifted))
        return false;
    if (shifted)
        mods |= MOD_SHIFT;
    return true;
}

// The key whose plain character is c.
PcKey plain_key(char c) {
    PcKey key = PC_NO_KEY;
    bool shifted = false;
    key_for_char(c, key, shifted);
    return key;
}

// The key of one byte as a terminal sends it for a key alone, with mods added.
bool byte_key(const KeyDecoder& d, uint8_t b, int mods, KeyPress& out) {
    PcKey key = PC_NO_KEY;
    if (b == d.erase_byte) {
        key = PC_BACKSPACE;
    } else if (b == 0x7F || b == 0x08) {
        // The other of DEL and BS: xterm sends it for Ctrl-Backspace; BS is also Ctrl-H.
        if (b == 0x7F) {
            key = PC_BACKSPACE;
            mods |= MOD_CTRL;
        } else {
            key = letter_key('h' - 'a');
            mods |= MOD_CTRL;
        }
    } else if (b == 0x09) {
        key = PC_TAB;
    } else if (b == 0x0D) {
        key = PC_ENTER;
    } else if (b == 0x0A) {
        key = PC_ENTER;  // Ctrl-J, which terminals also send for Ctrl-Enter
        mods |= MOD_CTRL;
    } else if (b == 0x1B) {
        key = PC_ESCAPE;
    } else if (b == 0x00) {
        key = plain_key('2');
        mods |= MOD_CTRL;
    } else if (b >= 0x01 && b <= 0x1A) {
        key = letter_key(b - 1);
        mods |= MOD_CTRL;
    } else if (b >= 0x1C && b <= 0x1F) {
        static constexpr char CTRL_CHARS[4] = {'\\', ']', '6', '-'};
        key = plain_key(CTRL_CHARS[b - 0x1C]);
        mods |= MOD_CTRL;
    } else if (b >= 0x20 && b < 0x7F) {
        if (!typing_key(b, key, mods))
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
            out = make_press(PC_BACKSPACE, mods);
            return true;
        case 9:
            out = make_press(PC_TAB, mods);
            return true;
        case 13:
            out = make_press(PC_ENTER, mods);
            return true;
        case 27:
            out = make_press(PC_ESCAPE, mods);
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

enum class Parse { Key, Skip, Incomplete, Overlong, Report };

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
            return PC_HOME;
        case 2:
            return PC_INSERT;
        case 3:
            return PC_DELETE;
        case 4:
        case 8:
            return PC_END;
        case 5:
            return PC_PGUP;
        case 6:
            return PC_PGDN;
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
            return PC_F11;
        case 24:
            return PC_F12;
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
    return PC_NO_KEY;
}

// The key of a cursor-type final byte (CSI or SS3).
PcKey cursor_key(uint8_t final_byte) {
    switch (final_byte) {
        case 'A':
            return PC_UP;
        case 'B':
            return PC_DOWN;
        case 'C':
            return PC_RIGHT;
        case 'D':
            return PC_LEFT;
        case 'H':
            return PC_HOME;
        case 'F':
            return PC_END;
        case 'E':
        case 'G':
            return PC_CENTRE;
        case 'P':
            return function_key(1);
        case 'Q':
            return function_key(2);
        case 'R':
            return function_key(3);
        case 'S':
            return function_key(4);
        default:
            return PC_NO_KEY;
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
            return key_result(length, make_press(PC_TAB, mods | MOD_SHIFT));
        case 'a':
        case 'b':
        case 'c':
        case 'd':  // rxvt Shift with the arrows
            if (params.count > 0)
                return skip_result(length);
            return key_result(length,
                              make_press(cursor_key(final_byte - 'a' + 'A'), MOD_SHIFT | extra));
        case 'n':  // ESC [ 0 n: the terminal's answer to a status request
            return ParseResult{
                p0 == 0 && params.count == 1 ? Parse::Report : Parse::Skip, length, {}};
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
            // Older xterms send the modifier as the only parameter: ESC [ 5 C is Ctrl-Right.
            if (params.count == 1)
                mods = param_mods(p0) | extra;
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
            key = PC_PAD_STAR;
            break;
        case 'k':
        case 'l':  // the VT220 keypad comma sits where the PC has keypad +
            key = PC_PAD_PLUS;
            break;
        case 'm':
            key = PC_PAD_MINUS;
            break;
        case 'M':
            key = PC_PAD_ENTER;
            break;
        case 'o':
            key = PC_PAD_SLASH;
            break;
        case 'n':
            key = PC_PAD_DOT;
            break;
        case 'X':
            key = plain_key('=');
            break;
        default:
            if (f >= 'p' && f <= 'y') {  // keypad digits with Num Lock on
                static constexpr PcKey PAD[10] = {PC_INSERT, PC_END,   PC_DOWN, PC_PGDN, PC_LEFT,
                                                  PC_CENTRE, PC_RIGHT, PC_HOME, PC_UP,   PC_PGUP};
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
            if (d.utf8)
                return parse_utf8(p, n, 0);
            const uint8_t ch = d.byte_chars[p[0] - 0x80];
            return ch != 0 ? key_result(1, KeyPress{0, ch, 0}) : skip_result(1);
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
            return key_result(1, make_press(PC_ESCAPE, 0));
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
            return key_result(1, make_press(PC_ESCAPE, 0));
        if (p[1] == 0x1B)
            return key_result(1, make_press(PC_ESCAPE, 0));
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
    std::memset(decoder.byte_chars, 0, sizeof decoder.byte_chars);
    decoder.discarding = false;
    decoder.status_reports = 0;
}

int take_status_reports(KeyDecoder& decoder) {
    const int n = decoder.status_reports;
    decoder.status_reports = 0;
    return n;
}

void set_key_decoder_charset(KeyDecoder& decoder, const uint8_t map[128]) {
    std::memcpy(decoder.byte_chars, map, sizeof decoder.byte_chars);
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
        if (r.kind == Parse::Report)
            ++decoder.status_reports;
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
        {SHIFT_CTRL, SCAN_CTRL}, {SHIFT_ALT, SCAN_ALT}, {SHIFT_LEFT, SCAN_LEFT_SHIFT}};
    int n = 0;
    uint8_t held = 0;
    for (const Modifier& m : MODIFIERS) {
        if (key.shift & m.flag) {
            held |= m.flag;
            events[n++] = KeyEvent{m.scan, 0, held};
        }
    }
    events[n++] = KeyEvent{key.scan, key.word, held};
    events[n++] = KeyEvent{static_cast<uint8_t>(key.scan | SCAN_RELEASE), 0, held};
    for (int i = 2; i >= 0; --i) {
        const Modifier& m = MODIFIERS[i];
        if (key.shift & m.flag) {
            held &= static_cast<uint8_t>(~m.flag);
            events[n++] = KeyEvent{static_cast<uint8_t>(m.scan | SCAN_RELEASE), 0, held};
        }
    }
    return n;
}
