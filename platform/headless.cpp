// The headless backend; see headless.h for the model.
#include "platform/headless.h"

#include <errno.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/cancel.h"
#include "platform/cp437.h"
#include "platform/key_notation.h"
#include "platform/keymap.h"
#include "platform/pc.h"

namespace {

// Keys after the end of the input before the program is taken to be stuck in a loop that
// ignores the hard cancel.
constexpr int MAX_KEYS_AFTER_END = 1000;
// Characters a "[" reads ahead: the characters of a key number and its "]".
constexpr int MAX_PUSHBACK = MAX_KEY_NUMBER_CHARS + 2;

struct HeadlessState {
    bool running;                 // started and not stopped: backend_ops are ours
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

HeadlessState headless;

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

// One key of the notation: a character, or "[n]" (key_notation.h). A line feed is skipped.
// Returns false at the end of the input.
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
    // Up to the characters of a key number and the "]".
    char read[MAX_KEY_NUMBER_CHARS + 1] = {};
    int count = 0;
    int d = 0;
    while (count < MAX_KEY_NUMBER_CHARS + 1 && (d = next_input_char()) != EOF) {
        read[count++] = static_cast<char>(d);
        if (d == ']')
            break;
    }
    size_t length = 0;
    const int value = key_number(read, static_cast<size_t>(count), &length);
    if (value > 0) {
        code = key_code_of_number(value);
        return true;
    }
    // Not a key number: "[" stands for itself and what followed is read again.
    unread_chars(read, count);
    code = '[';
    return true;
}

void type_key(const KeyPress& press) {
    keyboard_event(press.scan, press.word, press.shift);
    keyboard_event(static_cast<uint8_t>(press.scan | SCAN_RELEASE), 0, press.shift);
    bda_poke(BDA_SHIFT_FLAGS, 0);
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

// The emulated PC's wait for a key: the next key of the input into the keyboard; past the
// end, Ctrl-Break.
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
        fprintf(stderr, "%s: input ended and the program does not stop\n",
                program_invocation_short_name);
        if (headless.to_memory)
            abort();  // a run inside a test or fuzz target: let its harness keep the input
        stop_headless();
        _exit(2);
    }
    type_key(CTRL_BREAK_PRESS);
}

// A status check finds no key and nothing is painted or rung: the snapshots show the screen.
constexpr BackendOps HEADLESS_OPS = {nullptr, headless_next_key, nullptr, nullptr};

void run_headless() {
    headless.running = true;
    backend_ops = HEADLESS_OPS;
}

}  // namespace

void start_headless(FILE* input) {
    run_headless();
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

void stop_headless() {
    if (!headless.running)
        return;
    headless_snapshot();
    if (headless.transcript)
        fclose(headless.transcript);
    headless.transcript = nullptr;
    headless.running = false;
    if (backend_ops.wait == headless_next_key)
        backend_ops = BackendOps{};
}

bool headless_running() {
    return headless.running;
}

void start_headless_from_text(const char* keys) {
    free(const_cast<char*>(headless.text));
    free(headless.memory);
    headless = HeadlessState{};
    headless.text = strdup(keys ? keys : "");
    headless.to_memory = true;
    run_headless();
}

const char* headless_snapshots() {
    return headless.memory ? headless.memory : "";
}
