// Chooses the backend and carries the headless one.
//
// Headless model: keys come one at a time from a text in smart-key notation (standard input,
// or a string for tests); only a wait for a key takes one, a keyboard-status check never
// finds one, so every run is the same. Before each key taken (not the Ctrl-Break keys after
// the end of the input) and once at the end the screen is written as a snapshot.
#include "platform/backend.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/backend_internal.h"
#include "platform/cp437.h"
#include "platform/keymap.h"
#include "platform/pc.h"
#include "platform/terminal.h"

namespace {

// Keys after the end of the input before the program is taken to be stuck in a loop that
// ignores the hard cancel.
constexpr int MAX_KEYS_AFTER_END = 1000;
// Characters a "[" that is no key number reads ahead: at most four digits and one more.
constexpr int MAX_PUSHBACK = 6;

struct HeadlessState {
    FILE* input;                  // standard input, or null when keys come from text
    const char* text;             // keys for tests (owned copy), or null
    size_t text_pos;              // next character of text
    FILE* transcript;             // TBX_TRANSCRIPT, or null for standard output
    char* memory;                 // snapshots collected for tests, or null
    size_t memory_len;            // bytes in memory
    size_t memory_cap;            // capacity of memory
    bool to_memory;               // snapshots go to memory
    int keys_after_end;           // Ctrl-Break keys delivered since the input ended
    char pushback[MAX_PUSHBACK];  // characters read ahead and given back, last first
    int pushed;                   // characters in pushback
};

BackendKind kind = BackendKind::None;
HeadlessState headless;
volatile sig_atomic_t cancel_request = 0;

int next_input_char() {
    if (headless.pushed > 0)
        return static_cast<unsigned char>(headless.pushback[--headless.pushed]);
    if (headless.text) {
        unsigned char c = static_cast<unsigned char>(headless.text[headless.text_pos]);
        if (c == 0)
            return EOF;
        ++headless.text_pos;
        return c;
    }
    return headless.input ? fgetc(headless.input) : EOF;
}

// Gives back characters read ahead, to be read again in their order.
void unread_chars(const char* chars, int count) {
    for (int i = count - 1; i >= 0 && headless.pushed < MAX_PUSHBACK; --i) {
        headless.pushback[headless.pushed++] = chars[i];
    }
}

// The number of "[" n "]" when inside (the characters between the brackets, at most four)
// is one in 1 .. 1600, leading blanks and a sign allowed; else 0.
int bracket_number(const char* inside) {
    const char* p = inside;
    while (*p == ' ')
        ++p;
    char* end = nullptr;
    long n = strtol(p, &end, 10);
    if (end == p || *end != 0 || n < 1 || n > 1600)
        return 0;
    return static_cast<int>(n);
}

// One key of the notation: a character, or "[n]" as above. Returns false at the end of the
// input.
bool next_key_code(int& code) {
    int c;
    do {
        c = next_input_char();
    } while (c == '\n');
    if (c == EOF)
        return false;
    if (c != '[') {
        code = c;
        return true;
    }
    // Up to four characters and the "]".
    char read[6] = {};
    int count = 0;
    int d = 0;
    while (count < 5 && (d = next_input_char()) != EOF) {
        read[count++] = static_cast<char>(d);
        if (d == ']')
            break;
    }
    if (count > 0 && read[count - 1] == ']') {
        read[count - 1] = 0;
        int value = bracket_number(read);
        if (value > 0) {
            code = value <= 255 ? value : 256 - value;
            return true;
        }
    }
    // Not a key number: "[" stands for itself and what followed is read again.
    if (count > 0 && read[count - 1] == 0)
        read[count - 1] = ']';
    unread_chars(read, count);
    code = '[';
    return true;
}

void type_key(const KeyPress& press) {
    keyboard_event(press.scan, press.word, press.shift);
    keyboard_event(static_cast<uint8_t>(press.scan | 0x80), 0, press.shift);
    bda_poke(0x17, 0);
}

void type_hard_cancel() {
    type_key({0x46, 0, SHIFT_CTRL});
}

void append_memory(const char* data, size_t len) {
    if (headless.memory_len + len + 1 > headless.memory_cap) {
        size_t cap = headless.memory_cap ? headless.memory_cap : 65536;
        while (cap < headless.memory_len + len + 1)
            cap *= 2;
        char* grown = static_cast<char*>(realloc(headless.memory, cap));
        if (!grown)
            return;
        headless.memory = grown;
        headless.memory_cap = cap;
    }
    memcpy(headless.memory + headless.memory_len, data, len);
    headless.memory_len += len;
    headless.memory[headless.memory_len] = 0;
}

// The snapshot text of the current screen into buffer; returns its length.
size_t format_snapshot(char* buffer) {
    size_t len = 0;
    const char* head = "--- screen ---\n";
    memcpy(buffer, head, strlen(head));
    len += strlen(head);
    for (int row = 0; row < video_rows(); ++row) {
        int last = SCREEN_COLS - 1;
        while (last >= 0) {
            uint8_t ch = low_byte(screen_cell(row, last));
            if (ch != ' ' && ch != 0)
                break;
            --last;
        }
        for (int col = 0; col <= last; ++col) {
            const char* glyph = cp437_utf8(low_byte(screen_cell(row, col)));
            size_t n = strlen(glyph);
            memcpy(buffer + len, glyph, n);
            len += n;
        }
        buffer[len++] = '\n';
    }
    return len;
}

constexpr size_t SNAPSHOT_MAX = 32 + MAX_SCREEN_ROWS * (SCREEN_COLS * 3 + 1);

void headless_snapshot() {
    static char buffer[SNAPSHOT_MAX];
    size_t len = format_snapshot(buffer);
    if (headless.to_memory) {
        append_memory(buffer, len);
        return;
    }
    FILE* out = headless.transcript ? headless.transcript : stdout;
    fwrite(buffer, 1, len, out);
    fflush(out);
}

void on_cancel_signal(int) {
    cancel_request = 1;
}

// SIGINT, SIGTERM and SIGHUP ask the program to cancel, as in the terminal: the current step
// stops as after Esc, so no file is left half-written.
void catch_cancel_signals() {
    struct sigaction action {};
    action.sa_handler = on_cancel_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
}

void start_headless(FILE* input) {
    kind = BackendKind::Headless;
    headless.input = input;
    // Keys from standard input only, never what a test's text left behind.
    free(const_cast<char*>(headless.text));
    headless.text = nullptr;
    headless.pushed = 0;
    headless.keys_after_end = 0;
    catch_cancel_signals();
    const char* path = getenv("TBX_TRANSCRIPT");
    if (path && *path && !headless.to_memory) {
        headless.transcript = fopen(path, "w");
        if (!headless.transcript) {
            fprintf(stderr, "Can't open transcript %s\n", path);
        }
    }
}

// Takes the next key of the headless input into the keyboard; past the end, Ctrl-Break.
void headless_next_key() {
    int code = 0;
    bool have = false;
    if (headless.keys_after_end == 0) {
        have = next_key_code(code);
        if (have)
            headless_snapshot();
    }
    KeyPress press{};
    if (have && key_press_for_code(code, press)) {
        type_key(press);
        return;
    }
    if (have)
        return;  // a code no key gives: nothing typed, the wait goes on
    if (++headless.keys_after_end > MAX_KEYS_AFTER_END) {
        fprintf(stderr, "tbx: input ended and the program does not stop\n");
        stop_backend();
        _exit(2);
    }
    type_hard_cancel();
}

}  // namespace

// --- What pc.cpp asks of the backend ------------------------------------------------------------
void poll_backend_input() {
    if (kind == BackendKind::Terminal)
        terminal_poll_input(0);
}

bool wait_backend_input() {
    switch (kind) {
        case BackendKind::Terminal:
            terminal_flush(false);
            terminal_poll_input(-1);
            return true;
        case BackendKind::Headless:
            headless_next_key();
            return true;
        case BackendKind::None:
            return false;
    }
    return false;
}

void flush_backend_now() {
    if (kind == BackendKind::Terminal)
        terminal_flush(false);
}

void ring_bell() {
    if (kind == BackendKind::Terminal)
        terminal_bell();
}

void note_break_request() {
    cancel_request = 1;
}

// --- Public -------------------------------------------------------------------------------------
void start_backend() {
    if (kind != BackendKind::None)
        return;
    if (isatty(STDIN_FILENO) && terminal_start()) {
        kind = BackendKind::Terminal;
        return;
    }
    start_headless(stdin);
}

void stop_backend() {
    switch (kind) {
        case BackendKind::Terminal:
            terminal_flush(false);
            terminal_stop();
            break;
        case BackendKind::Headless:
            headless_snapshot();
            if (headless.transcript)
                fclose(headless.transcript);
            headless.transcript = nullptr;
            break;
        case BackendKind::None:
            break;
    }
    kind = BackendKind::None;
}

BackendKind backend_kind() {
    return kind;
}

void flush_screen() {
    if (kind == BackendKind::Terminal && terminal_flush_due())
        terminal_flush(false);
}

bool cancel_requested() {
    return cancel_request != 0;
}
void clear_cancel_request() {
    cancel_request = 0;
}
void request_cancel() {
    cancel_request = 1;
}

int with_real_terminal(int (*run)(void* context), void* context) {
    if (kind != BackendKind::Terminal)
        return run(context);
    terminal_suspend();
    int status = run(context);
    terminal_resume_after_child();
    return status;
}

void start_headless_from_text(const char* keys) {
    kind = BackendKind::None;
    free(const_cast<char*>(headless.text));
    free(headless.memory);
    headless = HeadlessState{};
    headless.text = strdup(keys ? keys : "");
    headless.to_memory = true;
    kind = BackendKind::Headless;
}

const char* headless_snapshots() {
    return headless.memory ? headless.memory : "";
}

void write_snapshot(FILE* out) {
    static char buffer[SNAPSHOT_MAX];
    size_t len = format_snapshot(buffer);
    fwrite(buffer, 1, len, out);
}
