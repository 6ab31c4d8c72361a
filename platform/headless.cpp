// The headless backend; see headless.h for the model.
#include "platform/headless.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/cancel.h"
#include "platform/cp437.h"
#include "platform/key_notation.h"
#include "platform/keymap.h"
#include "platform/pc.h"

namespace {

// Characters a "[" reads ahead: the characters of a key number and its "]".
constexpr int MAX_PUSHBACK = MAX_KEY_NUMBER_CHARS + 2;
constexpr size_t INPUT_BUFFER_SIZE = 4096;

struct HeadlessState {
    bool running;                   // started and not stopped: backend_ops are ours
    int input_fd;                   // standard input, or -1 when keys come from text
    char input[INPUT_BUFFER_SIZE];  // bytes read from input_fd and not yet taken
    size_t input_len;               // bytes in input
    size_t input_pos;               // next byte of input
    const char* text;               // keys for tests (owned copy), or null
    size_t text_pos;                // next character of text
    FILE* transcript;               // TBX_TRANSCRIPT, or null for standard output
    char* memory;                   // snapshots collected for tests, or null
    size_t memory_len;              // bytes in memory
    size_t memory_cap;              // capacity of memory
    bool to_memory;                 // snapshots go to memory
    char pushback[MAX_PUSHBACK];    // characters read ahead and given back, last first
    int pushed;                     // characters in pushback
};

HeadlessState headless;

// Reads more of the input, sleeping in poll() on it and on the wake pipe; false at its end,
// and when a cancel request comes while it is awaited.
bool fill_input() {
    for (;;) {
        if (cancel_requested())
            return false;
        pollfd fds[2] = {{headless.input_fd, POLLIN, 0}, {wake_fd(), POLLIN, 0}};
        const int ready = poll(fds, 2, -1);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        if (fds[1].revents != 0)
            drain_wake_pipe();
        if (fds[0].revents == 0)
            continue;
        const ssize_t n = read(headless.input_fd, headless.input, sizeof headless.input);
        if (n > 0) {
            headless.input_len = static_cast<size_t>(n);
            headless.input_pos = 0;
            return true;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN))
            return false;
    }
}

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
    if (headless.input_fd < 0)
        return EOF;
    if (headless.input_pos == headless.input_len && !fill_input())
        return EOF;
    return static_cast<unsigned char>(headless.input[headless.input_pos++]);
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

// A run in a test or fuzz target that ignores the hard cancel: its harness keeps the input.
void stop_stuck_run() {
    if (headless.to_memory)
        abort();
    stop_headless();
}

// The emulated PC's wait for a key: the next key of the input into the keyboard. Once the
// input has ended, or a cancel request has come before or during the wait (cancel.h), the
// hard cancel, and nothing more is read.
void headless_next_key() {
    int code = 0;
    const bool have = !keys_ended(false, true) && next_key_code(code) && !keys_ended(false, true);
    if (!have) {
        keys_ended(true, true);
        count_hard_cancel(stop_stuck_run);
        type_key(CTRL_BREAK_PRESS);
        return;
    }
    headless_snapshot();
    KeyPress press{};
    if (key_press_for_code(code, press))
        type_key(press);
    // Else a code no key gives: nothing typed, the wait goes on.
}

// A status check finds no key and nothing is painted or rung: the snapshots show the screen.
constexpr BackendOps HEADLESS_OPS = {nullptr, headless_next_key, nullptr, nullptr, nullptr};

void run_headless() {
    headless.running = true;
    backend_ops = HEADLESS_OPS;
}

}  // namespace

void start_headless(FILE* input) {
    run_headless();
    headless.input_fd = fileno(input);
    headless.input_len = headless.input_pos = 0;
    // Keys from standard input only, never what a test's text left behind.
    free(const_cast<char*>(headless.text));
    headless.text = nullptr;
    headless.pushed = 0;
    reset_cancel();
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
    headless.input_fd = -1;
    reset_cancel();
    headless.text = strdup(keys ? keys : "");
    headless.to_memory = true;
    run_headless();
}

const char* headless_snapshots() {
    return headless.memory ? headless.memory : "";
}
