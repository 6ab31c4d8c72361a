// The keyboard reader; see keys.h for the model, the KeyCode convention and the notation.
//
// read_key is one loop of passes; each pass takes at most one key, from the type-ahead,
// from playback_text or from the keyboard, and either acts on it (hot keys, notation,
// pauses, smart keys) and starts the next pass, or delivers it. playback_text is always a
// terminated string inside its PLAYBACK_SIZE bytes.
#include "input/keys.h"

#include <cstdio>
#include <cstring>

#include "input/dos_command.h"
#include "input/help.h"
#include "input/hooks.h"
#include "input/note.h"
#include "input/print_screen.h"
#include "input/smart_keys.h"
#include "platform/cancel.h"
#include "platform/key_notation.h"
#include "platform/pc.h"
#include "platform/text.h"
#include "screen/key_trap.h"
#include "screen/video.h"

int cancel_flag = 0;
KeyCode current_key = 0;
char last_key_char[2] = {0, 0};
char playback_text[PLAYBACK_SIZE] = "";
int insert_mode = 0;
int entry_pause = 0;
int editor_active = 0;
int help_topic = 0;
int help_blocked = 0;
int auto_help = 0;

namespace {

struct KeyTranslation {
    uint16_t word;  // BIOS word: scan code << 8 | character
    KeyCode value;  // the KeyCode it stands for (Ctrl-C: outside the editor)
};

// Ctrl combinations and keypad keys with values of their own; all count as control keys.
constexpr KeyTranslation KEY_TRANSLATIONS[] = {
    {0x03FF, 210}, {0x071E, 30}, {0x0C1F, 31},  {0x0E7F, 127}, {0x19FF, 16},
    {0x1A1B, 227}, {0x1B1D, 29}, {0x1C0A, 10},  {0x1FFF, 19},  {0x2B1C, 28},
    {0x2EFF, 27},  {0x372A, 42}, {0x46FF, 27},  {0x48FF, 201}, {0x4A2D, 45},
    {0x4CFF, 202}, {0x4E2B, 43}, {0x50FF, 200}, {0x52FF, 250},
};
constexpr uint16_t WORD_ESC = 0x011B;
constexpr uint16_t WORD_BACKSPACE = 0x0E08;

// Playback that plays itself. What playback does next depends only on playback_text, the
// smart keys and the keyboard; so once playback_text, given keys by an expansion or a paste,
// equals its text after an earlier one, with no keyboard key and no smart key changed in
// between, it repeats for ever. The text compared with is taken anew after 1, 2, 4, ...
// additions, which finds a round of any length within twice its length.
struct PlaybackHistory {
    char kept[PLAYBACK_SIZE];  // playback_text after an earlier addition
    long since;                // additions since kept was taken
    long span;                 // additions after which kept is taken anew; 0: none kept
};

PlaybackHistory history;

int dialogues_over_editor = 0;  // hot keys' dialogues open over the running editor

// Called after each addition: true when playback came round to a text it had before.
bool playback_repeats() {
    if (history.span > 0 && std::strcmp(history.kept, playback_text) == 0) {
        return true;
    }
    if (++history.since >= history.span) {
        std::strcpy(history.kept, playback_text);
        history.since = 0;
        history.span = history.span == 0 ? 1 : history.span * 2;
    }
    return false;
}

bool is_letter_scan(uint8_t scan) {
    return (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) || (scan >= 44 && scan <= 50);
}

bool is_smart_key(KeyCode key) {
    return (key <= KEY_ALT_1 && key >= KEY_ALT_EQUALS) || (key <= KEY_ALT_F1 && key >= KEY_ALT_F10);
}

// Slot of a smart key: Alt-1 .. Alt-equals are 0-11, Alt-F1 .. Alt-F10 are 12-21.
int smart_key_slot(KeyCode key) {
    if (key <= KEY_ALT_1 && key >= KEY_ALT_EQUALS) {
        return KEY_ALT_1 - key;
    }
    return 12 + (KEY_ALT_F1 - key);
}

// Slot named after "^" in a text: "1" .. "9", "0", "-", "="; -1 for any other character.
int caret_slot(char c) {
    if (c >= '1' && c <= '9') {
        return c - '1';
    }
    switch (c) {
        case '0':
            return 9;
        case '-':
            return 10;
        case '=':
            return 11;
        default:
            return -1;
    }
}

// The playable text of a slot into out (room for SLOT_PLAY_MAX + 1 bytes): at most
// SLOT_PLAY_MAX characters of the stored text, without a leading "(" title ")".
void slot_play_text(int slot, char* out) {
    out[0] = '\0';
    const char* stored = smart_keys[slot];
    if (stored == nullptr) {
        return;
    }
    copy_text(out, stored, SLOT_PLAY_MAX + 1);
    if (out[0] == '(') {
        char* close = std::strchr(out, ')');
        if (close != nullptr) {
            std::memmove(out, close + 1, std::strlen(close + 1) + 1);
        }
    }
}

void remove_front(char* text, std::size_t count) {
    std::memmove(text, text + count, std::strlen(text + count) + 1);
}

// "^n" inside playback: the slot's text followed by what came after the reference,
// limited to NESTED_PLAYBACK_MAX characters; the called text is kept whole.
void play_nested(int slot, const char* after) {
    char called[SLOT_PLAY_MAX + 1];
    slot_play_text(slot, called);
    std::size_t called_len = std::strlen(called);
    std::size_t room = NESTED_PLAYBACK_MAX - called_len;
    std::size_t after_len = strnlen(after, room);
    char joined[NESTED_PLAYBACK_MAX + 1];
    std::memcpy(joined, called, called_len);
    std::memcpy(joined + called_len, after, after_len);
    joined[called_len + after_len] = '\0';
    std::memcpy(playback_text, joined, called_len + after_len + 1);
}

// A hot key's dialogue asks questions of its own: the editor's forms of the keys (its
// control keys, its Ctrl-Break) must not reach them, so that Esc and the hard cancel end
// them even when the editor is active.
void run_as_prompt(void (*dialogue)()) {
    const int was_editor = editor_active;
    editor_active = 0;
    dialogues_over_editor += was_editor;
    dialogue();
    dialogues_over_editor -= was_editor;
    editor_active = was_editor;
}

void end_pause() {
    entry_pause = 0;
    if (insert_mode) {
        set_cursor_block();
    } else {
        set_cursor_normal();
    }
}

// A key as the BIOS gave it: its KeyCode, and whether the key typed that character (the
// recorder writes only such a key as the character). A code of 128 .. 255 is a typed
// character only from a word without scan code (Alt with the keypad digits; a terminal sends
// every character beyond ASCII so); with a scan code it stands for a Ctrl combination, such
// as Ctrl-Up's 201 (0x48FF) and the trap's Ctrl-. and Ctrl-Space (0x34FA, 0x39FE).
struct BiosKey {
    KeyCode code;    // see keys.h
    bool character;  // the key typed the character code
};

BiosKey read_bios_key() {
    bool control = true;
    cancel_flag = 0;
    install_key_trap();
    uint16_t word = 0x0100;
    key_service(&word);
    while (word == 0xFFFF) {
        bios_wait_for_key();
        word = 0x0100;
        key_service(&word);
    }
    word = 0x0000;
    key_service(&word);
    forget_playback_history();
    const uint8_t character = low_byte(word);
    const uint8_t scan = high_byte(word);
    int value = character;
    if (editor_active) {
        if (character == 27 && word != WORD_ESC) {
            value = KEY_EDITOR_ESC_CHAR;
        }
        if (character == 8 && word != WORD_BACKSPACE) {
            value = KEY_EDITOR_CTRL_H;
        }
    }
    bool translated = false;
    for (const KeyTranslation& t : KEY_TRANSLATIONS) {
        if (t.word == word) {
            value = (word == TRAPPED_CTRL_C && editor_active) ? KEY_CTRL_C : t.value;
            translated = true;
            break;
        }
    }
    if (!translated) {
        control = false;
        if (value == KEY_ESC) {
            cancel_flag = 1;
        }
        if (value == 0) {
            value = -scan;
        } else if (value >= 1 && value <= 26 && is_letter_scan(scan)) {
            control = true;
        }
    }
    remove_key_trap();
    if (control) {
        if (value == KEY_ESC) {
            cancel_flag = 2;
        }
        if (editor_active) {
            value = -(value + EDITOR_CONTROL_BASE);
        }
    }
    const bool typed = value == character && (character < 0x80 || scan == 0);
    return BiosKey{static_cast<KeyCode>(value), typed};
}

}  // namespace

KeyCode get_key() {
    return read_bios_key().code;
}

KeyCode fetch_key() {
    int row = 0;
    int col = 0;
    get_cursor(row, col);
    for (;;) {
        set_cursor(row, col);
        cancel_flag = 0;
        const BiosKey read = read_bios_key();
        KeyCode k = read.code;
        if (k == 255) {
            k = KEY_ESC;
        }
        if (k == KEY_ESC) {
            playback_text[0] = '\0';
        }
        if (k == KEY_ALT_Y) {
            run_as_prompt(memorize_dialogue);
            continue;
        }
        record_key(k, read.character);
        set_cursor(row, col);
        return k;
    }
}

int merge_typeahead() {
    if (!bios_key_waiting()) {
        return 0;
    }
    KeyCode k = fetch_key();
    if (k == KEY_ESC) {
        cancel_flag = 1;
        return 1;
    }
    char text[SLOT_PLAY_MAX + 1];
    const char c = static_cast<char>(k & 0xFF);
    if (k >= 0 && (c == '[' || c == '^')) {
        // Typed as keys, never the start of a "[n]" or a "^" reference with the keys behind.
        std::snprintf(text, sizeof text, "[%d]", c);
    } else if (k >= 0) {
        text[0] = c;
        text[1] = '\0';
    } else if (k <= KEY_ALT_1 && k >= KEY_ALT_EQUALS) {
        slot_play_text(smart_key_slot(k), text);
    } else {
        std::snprintf(text, sizeof text, "[%d]", 256 - k);
    }
    std::size_t used = std::strlen(playback_text);
    std::size_t add = std::strlen(text);
    if (used + add >= PLAYBACK_SIZE) {
        // The whole key or nothing: a cut text could end inside a "[n]" code.
        beep(600, 1);
        return 0;
    }
    char* mark = std::strstr(playback_text, "^k");
    if (mark == nullptr) {
        mark = std::strstr(playback_text, "^K");
    }
    if (mark == nullptr) {
        mark = playback_text + used;
    }
    std::memmove(mark + add, mark, std::strlen(mark) + 1);
    std::memcpy(mark, text, add);
    return 0;
}

void read_key() {
    int entry_row = 0;
    int entry_col = 0;
    get_cursor(entry_row, entry_col);
    for (;;) {
        KeyCode key = 0;
        bool from_playback = false;
        bool from_keyboard = true;

        // Type-ahead. An Esc typed while a text plays stops it and is swallowed.
        const bool was_playing = playback_text[0] != '\0' && !entry_pause;
        if (merge_typeahead() == 1) {
            entry_pause = 0;
            insert_mode = 0;
            playback_text[0] = '\0';
            if (!was_playing) {
                key = KEY_ESC;
                from_keyboard = false;
            }
        } else {
            if (entry_pause) {
                set_cursor_upper();
            }
            if (playback_text[0] != '\0' && !entry_pause && cancel_requested()) {
                // A signal or a hung-up terminal ends a text that would play for ever, as
                // the hard cancel typed at the keyboard would.
                clear_cancel_request();
                playback_text[0] = '\0';
                key = KEY_ESC;
                cancel_flag = 2;
                from_keyboard = false;
            } else if (playback_text[0] != '\0' && !entry_pause) {
                key = static_cast<uint8_t>(playback_text[0]);
                remove_front(playback_text, 1);
                last_key_char[0] = static_cast<char>(key);
                bool numbered = false;  // "[94]" is "^" as a key, never a reference
                if (key == '[') {
                    std::size_t length = 0;
                    const int n = key_number(
                        playback_text, strnlen(playback_text, MAX_KEY_NUMBER_CHARS + 1), &length);
                    if (n != 0) {
                        remove_front(playback_text, length);
                        key = static_cast<KeyCode>(key_code_of_number(n));
                        numbered = true;
                    }
                }
                if (key == '^' && !numbered && playback_text[0] != '\0') {
                    const char d = playback_text[0];
                    if (d == 'k' || d == 'K') {
                        remove_front(playback_text, 1);
                        entry_pause = 1;
                        set_cursor_upper();
                        continue;
                    }
                    const int slot = caret_slot(d);
                    if (slot >= 0) {
                        char after[PLAYBACK_SIZE];
                        std::strcpy(after, playback_text + 1);
                        play_nested(slot, after);
                        stop_repeating_playback();
                        continue;
                    }
                }
                from_playback = true;
                from_keyboard = false;
            }
        }

        if (from_keyboard) {
            current_key = fetch_key();
            key = current_key;
            if (entry_pause && (key == KEY_ENTER || key == KEY_F10 || key == KEY_CTRL_A)) {
                end_pause();
                continue;
            }
            if (is_smart_key(key)) {
                slot_play_text(smart_key_slot(key), playback_text);
                continue;
            }
        }

        // Dispatch.
        if (key == KEY_CTRL_A && !editor_active) {
            key = KEY_F10;
        }
        if (key == KEY_ESC) {
            entry_pause = 0;
            insert_mode = 0;
            if (cancel_flag != 2) {  // Ctrl-C and Ctrl-Break keep their own value
                cancel_flag = 1;
            }
            if (!from_playback) {
                playback_text[0] = '\0';
            }
        }
        if (key == KEY_ALT_D) {
            run_as_prompt(run_dos_command);
            continue;
        }
        last_key_char[0] = static_cast<char>(key & 0xFF);
        if (key == KEY_ALT_H) {
            show_help();
            continue;
        }
        if (key == KEY_ALT_M && !editor_running()) {
            choose_key_file();
            continue;
        }
        if (key == KEY_CTRL_P || key == KEY_ALT_P) {
            print_screen();
            continue;
        }
        if (key == KEY_ALT_T) {
            auto_help = !auto_help;
            if (auto_help) {
                show_help();
            }
            continue;
        }
        if (key == KEY_ALT_C) {
            if (app_hooks.on_calculator_key != nullptr) {
                app_hooks.on_calculator_key();
            }
            continue;
        }
        if (key == KEY_INS) {
            insert_mode = !insert_mode;
            if (insert_mode) {
                set_cursor_block();
            } else {
                set_cursor_normal();
            }
        }
        if (key == KEY_CTRL_Z) {
            show_note(LIBRARY_DATE);
            end_note();
            continue;
        }
        if (!insert_mode && !entry_pause && !editor_active) {
            set_cursor_normal();
        }
        set_cursor(entry_row, entry_col);
        current_key = key;
        return;
    }
}

bool editor_running() {
    return editor_active != 0 || dialogues_over_editor > 0;
}

void stop_repeating_playback() {
    if (playback_repeats()) {
        playback_text[0] = '\0';
        beep(800, 1);
    }
}

void forget_playback_history() {
    history.since = 0;
    history.span = 0;
}

void place_cursor(int row, int column) {
    int r = ((row - 1) % 25 + 25) % 25;
    int c = column - 1;
    while (c >= 80) {
        c -= 80;
        ++r;
    }
    set_cursor(r, c);
}

void reset_keys() {
    cancel_flag = 0;
    current_key = 0;
    last_key_char[0] = last_key_char[1] = 0;
    playback_text[0] = '\0';
    insert_mode = 0;
    entry_pause = 0;
    editor_active = 0;
    help_topic = 0;
    help_blocked = 0;
    auto_help = 0;
    dialogues_over_editor = 0;
    forget_playback_history();
}
