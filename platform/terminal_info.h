// What the terminal is: what its terminfo entry (libtinfo) says it can show, and the
// character set of the locale for the bytes it sends. Read once when the terminal backend
// starts; the renderer and the key decoder take the results.
#pragma once

#include <cstdint>

#include "platform/terminal_render.h"

// The options for TERM=term_name: colours, the alternate screen, cursor shapes and the
// hiding of the cursor as its entry has them; a terminal without entry (or TERM unset) is
// taken as xterm-compatible. False, with a reason for the user in why, when the entry says
// the terminal cannot show a full screen (dumb, hardcopy, no cursor addressing).
bool terminal_render_options(const char* term_name, bool utf8, RenderOptions& options, char* why,
                             int why_size);

// For a locale with a single-byte character set: the CP437 character each byte 0x80 .. 0xFF
// types (map[byte - 0x80]), 0 where CP437 has no such character. The locale is the one the
// environment names (LC_ALL, LC_CTYPE, LANG); the program's own locale is left as it is.
void locale_input_map(uint8_t map[128]);
