// The terminal's terminfo entry and the locale's character set; see terminal_info.h.
#include "platform/terminal_info.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/cp437.h"

// term.h defines macros named after capabilities (lines, columns, ...): it comes last.
#include <term.h>

namespace {

// A string capability of the entry set up, or "" when it has none.
const char* capability(const char* name) {
    const char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<const char*>(-1) ? "" : value;
}

// Copies a capability without its padding ("$<5>"), which is for tputs, not the terminal.
void copy_without_padding(char* out, size_t size, const char* value) {
    size_t n = 0;
    for (const char* p = value; *p != '\0' && n + 1 < size; ++p) {
        const char* end = p[0] == '$' && p[1] == '<' ? std::strchr(p, '>') : nullptr;
        if (end != nullptr) {
            p = end;
            continue;
        }
        out[n++] = *p;
    }
    out[n] = '\0';
}

// 16 when colours 8 to 15 have sequences of their own (xterm's entry counts 8 colours but
// sets the bright ones with 90 .. 97), 8 with bold standing for bright, 0 without colours.
int colour_count() {
    const int colors = tigetnum("colors");
    if (colors >= 16)
        return 16;
    if (colors < 8)
        return 0;
    const char* setaf = capability("setaf");
    const char* bright = *setaf != '\0' ? tiparm(setaf, 9) : nullptr;
    return bright != nullptr && std::strstr(bright, "91") != nullptr ? 16 : 8;
}

// The CP437 character that shows code point cp, 0 when none does.
uint8_t cp437_of(uint32_t cp) {
    for (int ch = 0x80; ch < 0x100; ++ch) {
        if (cp437_code_point(static_cast<uint8_t>(ch)) == cp)
            return static_cast<uint8_t>(ch);
    }
    return 0;
}

}  // namespace

bool terminal_render_options(const char* term_name, bool utf8, RenderOptions& options, char* why,
                             int why_size) {
    const bool linux_console = term_name != nullptr && std::strcmp(term_name, "linux") == 0;
    options = linux_console ? linux_console_render_options(utf8) : xterm_render_options(utf8);
    // error 1: the entry was found (0: none, -1: no terminfo database).
    int error = 0;
    if (term_name == nullptr || *term_name == '\0' || setupterm(term_name, -1, &error) != 0 ||
        error != 1)
        return true;
    const bool usable = tigetflag("hc") <= 0 && tigetflag("gn") <= 0 && *capability("cup") != '\0';
    if (usable) {
        options.colours = colour_count();
        copy_without_padding(options.enter_screen, sizeof options.enter_screen,
                             capability("smcup"));
        copy_without_padding(options.leave_screen, sizeof options.leave_screen,
                             capability("rmcup"));
        options.can_hide_cursor = *capability("civis") != '\0';
        if (!linux_console) {
            options.shapes =
                *capability("Ss") != '\0' ? CursorShapes::Decscusr : CursorShapes::None;
            // xterm's key reports are asked of the terminals that switch screens as xterm does.
            options.xterm_keys = std::strstr(options.enter_screen, "\x1b[?1049h") != nullptr;
        }
    } else {
        std::snprintf(why, static_cast<size_t>(why_size),
                      "the terminal \"%s\" cannot show a full screen (its terminfo entry has no "
                      "cursor addressing); set TERM to the name of the terminal in use",
                      term_name);
    }
    del_curterm(cur_term);
    return usable;
}

void locale_input_map(uint8_t map[128]) {
    std::memset(map, 0, 128);
    // The program runs in the C locale; the environment's is taken for the moment of this
    // look (newlocale would do it without the switch, but leaks the paths of LOCPATH).
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    char saved[64];
    std::snprintf(saved, sizeof saved, "%s", current != nullptr ? current : "C");
    if (std::setlocale(LC_CTYPE, "") != nullptr && MB_CUR_MAX == 1) {
        for (int byte = 0x80; byte < 0x100; ++byte) {
            const char c = static_cast<char>(byte);
            wchar_t wc = 0;
            std::mbstate_t state{};
            if (std::mbrtowc(&wc, &c, 1, &state) == 1)
                map[byte - 0x80] = cp437_of(static_cast<uint32_t>(wc));
        }
    }
    std::setlocale(LC_CTYPE, saved);
}
