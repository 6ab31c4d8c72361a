// The terminal backend's run-time side: the tty modes, the signals, the clock of the escape
// delay and of the bell, and the one write per flush. What to write comes from the renderer
// (terminal_render), what the bytes mean from the decoder (terminal_keys).
//
// Invariant: while `full_screen` is set the terminal is in raw mode on the alternate screen
// and `leave_bytes` undo it; the signal handlers rely on that and on nothing else.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "platform/cancel.h"
#include "platform/keymap.h"
#include "platform/pc.h"
#include "platform/terminal_info.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_render.h"

namespace {

// Signals after which the terminal must be given back before the process dies.
constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP};
// Signals that ask the program to cancel its current step.
constexpr int CANCEL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int MAX_SIGNAL = 65;

constexpr int BELL_INTERVAL_MS = 250;  // a few bells a second at most
constexpr int FRAME_INTERVAL_MS = 16;  // 60 paints a second while the program works
// A terminal that has not answered its first status request within this is not asked again.
constexpr int REPORT_TIMEOUT_MS = 1000;
constexpr char STATUS_REQUEST[] = "\x1b[5n";  // answered by ESC [ 0 n

struct TerminalState {
    bool started;              // terminal_start succeeded and terminal_stop has not run
    int in_fd;                 // keys come from here (standard input)
    int out_fd;                // output goes here (standard output or /dev/tty)
    bool own_out_fd;           // out_fd was opened here and is closed at stop
    termios saved;             // the modes found at start, given back at stop
    termios raw;               // the modes while full screen
    int saved_stderr;          // the real stderr while it is held, else -1
    int held_stderr;           // file that collects stderr while full screen, else -1
    int escape_delay_ms;       // lone-ESC delay
    long long last_byte_ms;    // when the last input byte arrived
    long long last_paint_ms;   // when the screen was last painted
    long long last_bell_ms;    // when the bell last rang
    bool report_pending;       // a status request follows the last frame of work, unanswered
    long long report_sent_ms;  // when it was written
    bool reports_answered;     // the terminal has answered one: it is waited for, however slow
    bool reports_ignored;      // it did not answer the first in time: frames go by the clock
    bool input_gone;           // the terminal hung up: only Ctrl-Break keys from now on
    bool output_gone;          // writes fail: stop writing
    bool too_small;            // the notice is up instead of the screen
    int view_rows;             // the terminal is one row short: rows of the view, else 0
    int view_top;              // screen row at the top of the view (0 or 1)
    int view_follow;           // the edge row (first or last) that changed last, else -1
    bool hint_due;             // no key yet: a view shows how to see the whole screen
    bool grow_asked;           // the terminal was asked once to grow by a row
    uint16_t edge_rows[2][SCREEN_COLS];  // the first and last screen rows at the last frame
    uint16_t view_cells[MAX_SCREEN_ROWS * SCREEN_COLS];  // what the view shows
    bool on_child_screen;   // raw mode on the normal screen, showing a child's output
    bool size_known;        // too_small reflects the current size
    char refusal[200];      // why terminal_start refused the terminal, or ""
    char enter_bytes[64];   // sequence that takes full screen
    int enter_length;       // its length
    char leave_bytes[128];  // sequence that gives it back
    int leave_length;       // its length
    struct sigaction old_actions[MAX_SIGNAL];  // handlers found at start
    bool handled[MAX_SIGNAL];                  // which of them were replaced
    RenderState render;                        // what the terminal shows
    OutputBuffer out;                          // the frame being built
    KeyDecoder decoder;                        // input bytes not yet decoded
};

TerminalState term;
volatile sig_atomic_t full_screen = 0;       // raw mode and alternate screen in force
volatile sig_atomic_t want_full_screen = 0;  // started and not lent to a child
volatile sig_atomic_t resized = 0;           // SIGWINCH since the last look at the size
volatile sig_atomic_t continued = 0;         // SIGCONT: the terminal must be repainted
bool exit_hooks_installed = false;
std::terminate_handler previous_terminate = nullptr;

long long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Writes all bytes; async-signal-safe.
void write_all(int fd, const char* bytes, int length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, static_cast<size_t>(length));
        if (n > 0) {
            bytes += n;
            length -= static_cast<int>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            term.output_gone = true;
            return;
        }
    }
}

void write_output() {
    if (!term.output_gone && term.out.length > 0) {
        write_all(term.out_fd, term.out.bytes, term.out.length);
    }
    clear_output(term.out);
}

// --- stderr while full screen: collected in a file, shown when the terminal is given back ---
void hold_stderr() {
    if (term.held_stderr >= 0 || !isatty(STDERR_FILENO))
        return;
    const char* dir = std::getenv("TMPDIR");
    char path[512];
    std::snprintf(path, sizeof path, "%s/tbx-stderr-XXXXXX", dir && *dir ? dir : "/tmp");
    const int fd = mkstemp(path);
    if (fd < 0)
        return;
    unlink(path);
    const int saved = dup(STDERR_FILENO);
    if (saved < 0 || dup2(fd, STDERR_FILENO) < 0) {
        if (saved >= 0)
            close(saved);
        close(fd);
        return;
    }
    term.saved_stderr = saved;
    term.held_stderr = fd;
}

// Async-signal-safe.
void release_stderr() {
    if (term.saved_stderr < 0)
        return;
    dup2(term.saved_stderr, STDERR_FILENO);
    close(term.saved_stderr);
    term.saved_stderr = -1;
    if (lseek(term.held_stderr, 0, SEEK_SET) == 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(term.held_stderr, buffer, sizeof buffer)) > 0) {
            write_all(STDERR_FILENO, buffer, static_cast<int>(n));
        }
    }
    close(term.held_stderr);
    term.held_stderr = -1;
}

// --- Entering and leaving full screen; both async-signal-safe ----------------------------------
void take_terminal() {
    tcsetattr(term.in_fd, TCSADRAIN, &term.raw);
    write_all(term.out_fd, term.enter_bytes, term.enter_length);
    full_screen = 1;
}

void give_back_terminal(int when) {
    full_screen = 0;
    write_all(term.out_fd, term.leave_bytes, term.leave_length);
    tcsetattr(term.in_fd, when, &term.saved);
}

// --- Signals --------------------------------------------------------------------------------
void on_fatal_signal(int sig) {
    if (full_screen)
        give_back_terminal(TCSAFLUSH);
    release_stderr();
    if (sig > 0 && sig < MAX_SIGNAL && term.handled[sig]) {
        sigaction(sig, &term.old_actions[sig], nullptr);
        term.handled[sig] = false;
    } else {
        signal(sig, SIG_DFL);
    }
    raise(sig);
}

void on_cancel_signal(int sig) {
    // While a child has the terminal, its interrupt key is the child's (as system() has it).
    if (sig == SIGINT && !want_full_screen)
        return;
    request_cancel();
    wake_key_wait();
}

void on_stop_signal(int) {
    const int saved_errno = errno;
    if (full_screen)
        give_back_terminal(TCSADRAIN);
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    // Continued: SIGCONT took the terminal again. A stop that the system discarded (an
    // orphaned process group, such as a session leader's) sends no SIGCONT: the program
    // runs on, so it takes the terminal back itself.
    if (want_full_screen && !full_screen) {
        take_terminal();
        continued = 1;
        wake_key_wait();
    }
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
    errno = saved_errno;
}

void on_continue_signal(int) {
    const int saved_errno = errno;
    if (want_full_screen) {
        take_terminal();
        continued = 1;
        wake_key_wait();
    }
    errno = saved_errno;
}

void on_resize_signal(int) {
    resized = 1;
    wake_key_wait();
}

void install_handler(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    if (sigaction(sig, &action, &term.old_actions[sig]) == 0)
        term.handled[sig] = true;
}

void install_signal_handlers() {
    for (int sig : FATAL_SIGNALS)
        install_handler(sig, on_fatal_signal);
    for (int sig : CANCEL_SIGNALS)
        install_handler(sig, on_cancel_signal);
    install_handler(SIGTSTP, on_stop_signal);
    install_handler(SIGCONT, on_continue_signal);
    install_handler(SIGWINCH, on_resize_signal);
}

void restore_signal_handlers() {
    for (int sig = 1; sig < MAX_SIGNAL; ++sig) {
        if (term.handled[sig]) {
            sigaction(sig, &term.old_actions[sig], nullptr);
            term.handled[sig] = false;
        }
    }
}

void stop_at_exit() {
    terminal_stop();
}

[[noreturn]] void stop_on_terminate() {
    terminal_stop();
    if (previous_terminate != nullptr)
        previous_terminate();
    std::abort();
}

// --- Size, repaint and keys -------------------------------------------------------------------
// Terminals that take xterm's window operations are asked once to grow to the screen's rows.
void ask_to_grow() {
    if (term.grow_asked || !term.render.options.xterm_keys)
        return;
    term.grow_asked = true;
    char request[16];
    std::snprintf(request, sizeof request, "\x1b[8;%dt", video_rows());
    write_all(term.out_fd, request, static_cast<int>(std::strlen(request)));
}

void check_size() {
    winsize ws{};
    bool small = false;
    int view_rows = 0;
    if (ioctl(term.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        small = ws.ws_col < SCREEN_COLS || ws.ws_row < video_rows() - 1;
        if (!small && ws.ws_row == video_rows() - 1)
            view_rows = ws.ws_row;
    }
    if (small != term.too_small || view_rows != term.view_rows || !term.size_known)
        forget_shown(term.render);
    if (view_rows > 0 && term.view_rows == 0) {
        // A new view starts at the top; from now on it follows the changes of the edge rows.
        term.view_top = 0;
        term.view_follow = -1;
        std::memcpy(term.edge_rows[0], screen_memory(), sizeof term.edge_rows[0]);
        std::memcpy(term.edge_rows[1], screen_memory() + (video_rows() - 1) * SCREEN_COLS,
                    sizeof term.edge_rows[1]);
        ask_to_grow();
    }
    term.too_small = small;
    term.view_rows = view_rows;
    term.size_known = true;
}

// The screen row at the top of the view: the cursor's row comes first, then the edge row
// (first or last) that changed last; the rows between are in every view.
int view_top(const CursorView& cursor) {
    const int last = video_rows() - 1;
    const uint16_t* first_row = screen_memory();
    const uint16_t* last_row = screen_memory() + last * SCREEN_COLS;
    const size_t row_bytes = sizeof term.edge_rows[0];
    if (std::memcmp(first_row, term.edge_rows[0], row_bytes) != 0)
        term.view_follow = 0;
    if (std::memcmp(last_row, term.edge_rows[1], row_bytes) != 0)
        term.view_follow = last;  // in a tie the respond line of the last row wins
    std::memcpy(term.edge_rows[0], first_row, row_bytes);
    std::memcpy(term.edge_rows[1], last_row, row_bytes);
    const bool cursor_at_edge =
        cursor.shape != CursorShape::Hidden && (cursor.row == 0 || cursor.row == last);
    const int edge = cursor_at_edge ? cursor.row : term.view_follow;
    if (edge == 0)
        return 0;
    if (edge == last)
        return last + 1 - term.view_rows;
    return term.view_top;
}

void put_hint(uint16_t* row) {
    char hint[SCREEN_COLS + 1];
    std::snprintf(hint, sizeof hint,
                  " Only %d of the %d rows fit: make the terminal %dx%d to see the whole screen.",
                  term.view_rows, video_rows(), SCREEN_COLS, video_rows());
    const int length = static_cast<int>(std::strlen(hint));
    for (int col = 0; col < SCREEN_COLS; ++col) {
        const char c = col < length ? hint[col] : ' ';
        row[col] = make_word(0x70, static_cast<uint8_t>(c));
    }
}

// The cells the terminal is to show and their rows, with the cursor in them: the screen, or
// in a terminal one row short the view of it (and the hint until the first key).
const uint16_t* frame_cells(int& rows, CursorView& cursor) {
    cursor = cursor_view();
    rows = video_rows();
    if (term.view_rows == 0)
        return screen_memory();
    // Over a child's output the view stays where its last row meets the terminal's.
    const int top = term.on_child_screen ? term.view_top : view_top(cursor);
    if (top != term.view_top) {
        term.view_top = top;
        forget_shown(term.render);
    }
    rows = term.view_rows;
    std::memcpy(term.view_cells, screen_memory() + top * SCREEN_COLS,
                sizeof(uint16_t) * static_cast<size_t>(rows * SCREEN_COLS));
    if (term.hint_due)
        put_hint(term.view_cells + (rows - 1) * SCREEN_COLS);
    cursor.row -= top;
    if (cursor.row < 0)
        cursor.shape = CursorShape::Hidden;
    return term.view_cells;
}

void render_frame() {
    int rows = 0;
    CursorView cursor{};
    const uint16_t* cells = frame_cells(rows, cursor);
    render_screen(term.render, cells, rows, cursor, current_video_mode() == 7, term.out);
}

// Repaints after SIGCONT or SIGWINCH.
void take_signal_flags() {
    if (continued) {
        continued = 0;
        forget_shown(term.render);
        term.size_known = false;
    }
    if (resized) {
        resized = 0;
        term.size_known = false;
    }
}

// Paints what changed; ask_report: a frame of work, followed by a status request when it
// wrote anything.
void paint(bool force, bool ask_report = false) {
    take_signal_flags();
    if (force)
        forget_shown(term.render);
    // The child's output on show is no screen of ours to erase: the size counts again once
    // full screen is back.
    const bool was_small = term.too_small;
    if (!term.size_known && !term.on_child_screen)
        check_size();
    if (term.too_small && !term.on_child_screen) {
        if (!was_small || term.render.clear_first) {
            char text[80];
            // The least size that works: one row short of the screen shows it in a view.
            std::snprintf(text, sizeof text, "Please enlarge the terminal to at least %dx%d.",
                          SCREEN_COLS, video_rows() - 1);
            append_notice(term.render, text, term.out);
            term.render.clear_first = false;
            write_output();
        }
        return;
    }
    render_frame();
    if (ask_report && term.out.length > 0) {
        append_text(term.out, STATUS_REQUEST);
        term.report_pending = true;
        term.report_sent_ms = now_ms();
    }
    write_output();
    term.last_paint_ms = now_ms();
}

void raise_key(const KeyPress& key) {
    KeyEvent events[MAX_KEY_EVENTS];
    const int n = key_press_events(key, events);
    for (int i = 0; i < n; ++i) {
        keyboard_event(events[i].scan, events[i].bios_word, events[i].shift);
    }
}

// Raises the keys that are complete, as long as the BIOS ring has room; the rest waits in
// the decoder (and the terminal's own buffer), so fast typing and pastes lose nothing.
//
// While the notice stands in for a screen too large for the terminal, keys are dropped, but
// for the hard cancel: the user cannot see the question a key would answer. Keeping them for
// when the screen fits again would answer it just as blindly, later.
bool deliver_keys(bool timed_out) {
    bool raised = false;
    KeyPress key{};
    while (!key_ring_full() && next_key(term.decoder, timed_out, key)) {
        if (term.too_small && !term.on_child_screen && !is_hard_cancel(key))
            continue;
        raise_key(key);
        raised = true;
    }
    return raised;
}

bool input_readable() {
    pollfd p{term.in_fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// A lone ESC (or a sequence cut short) is taken as it stands only once the escape delay has
// passed and nothing that could continue it waits to be read: keys typed behind a slow step
// (a tone lasts a clock tick) arrived long ago, and the rest of their sequences is still
// in the terminal's buffer.
bool escape_expired(long long now) {
    return key_decoder_waiting(term.decoder) && now - term.last_byte_ms >= term.escape_delay_ms &&
           !input_readable();
}

// Reads what the terminal has sent; false when nothing could be read.
bool read_input() {
    uint8_t bytes[MAX_KEY_BYTES];
    const int room = MAX_KEY_BYTES - term.decoder.count;
    if (room <= 0)
        return false;
    const ssize_t n = read(term.in_fd, bytes, static_cast<size_t>(room));
    if (n > 0) {
        add_key_bytes(term.decoder, bytes, static_cast<int>(n));
        term.last_byte_ms = now_ms();
        return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        term.input_gone = true;
        request_cancel();
    }
    return false;
}

// The terminal hung up, or a wait found a cancel request: every wait for a key gets the hard
// cancel, so the run ends (cancel.h).
bool deliver_break() {
    count_hard_cancel(terminal_stop);
    pollfd none{-1, 0, 0};
    poll(&none, 0, 10);
    raise_key(CTRL_BREAK_PRESS);
    return true;
}

// During work a frame goes out only once the terminal has taken the last one: it answers
// the status request written behind that frame only after it has read all before it, so a
// slow link shows the latest screen and never a backlog.
bool terminal_caught_up() {
    if (!term.report_pending)
        return true;
    if (input_readable() && read_input())
        deliver_keys(false);
    if (take_status_reports(term.decoder) > 0) {
        term.report_pending = false;
        term.reports_answered = true;
    } else if (!term.reports_answered && now_ms() - term.report_sent_ms >= REPORT_TIMEOUT_MS) {
        term.report_pending = false;
        term.reports_ignored = true;
    }
    return !term.report_pending;
}

// A frame while the program works: at most 60 a second, and only when the terminal has
// caught up with the last.
void paint_work_frame() {
    if (term.started && full_screen && terminal_flush_due() && terminal_caught_up())
        paint(false, !term.reports_ignored);
}

// Before the terminal is given back: an answer on its way would reach the shell or a child.
void await_report() {
    const long long start = now_ms();
    while (!term.input_gone && !terminal_caught_up() && now_ms() - start < REPORT_TIMEOUT_MS) {
        pollfd p{term.in_fd, POLLIN, 0};
        poll(&p, 1, 20);
    }
}

void poll_for_backend_ops() {
    terminal_poll_input(0);
}

void wait_for_backend_ops() {
    terminal_flush(false);
    terminal_poll_input(-1);
}

void flush_for_backend_ops(bool due) {
    if (due)
        paint_work_frame();
    else
        terminal_flush(false);
}

void sleep_for_backend_ops(int ms);

constexpr BackendOps TERMINAL_OPS = {poll_for_backend_ops, wait_for_backend_ops,
                                     flush_for_backend_ops, terminal_bell, sleep_for_backend_ops};

}  // namespace

bool terminal_start() {
    if (term.started)
        return true;
    term.saved_stderr = -1;
    term.refusal[0] = '\0';
    term.held_stderr = -1;
    term.in_fd = STDIN_FILENO;
    if (!isatty(term.in_fd) || tcgetattr(term.in_fd, &term.saved) != 0)
        return false;
    term.own_out_fd = false;
    term.out_fd = STDOUT_FILENO;
    if (!isatty(term.out_fd)) {
        term.out_fd = open("/dev/tty", O_WRONLY | O_CLOEXEC);
        if (term.out_fd < 0)
            return false;
        term.own_out_fd = true;
    }
    term.raw = term.saved;
    term.raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON | IXOFF);
    term.raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    term.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    term.raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    term.raw.c_cflag |= CS8;
    term.raw.c_cc[VMIN] = 1;
    term.raw.c_cc[VTIME] = 0;

    const bool utf8 =
        locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    RenderOptions options{};
    if (!terminal_render_options(std::getenv("TERM"), utf8, options, term.refusal,
                                 sizeof term.refusal)) {
        if (term.own_out_fd)
            close(term.out_fd);
        return false;
    }
    reset_render_state(term.render, options);
    clear_output(term.out);
    reset_key_decoder(term.decoder, term.saved.c_cc[VERASE], utf8);
    if (!utf8) {
        uint8_t map[128];
        locale_input_map(map);
        set_key_decoder_charset(term.decoder, map);
    }
    const bool over_ssh =
        std::getenv("SSH_CONNECTION") != nullptr || std::getenv("SSH_TTY") != nullptr;
    term.escape_delay_ms = escape_delay_ms(std::getenv("ESCDELAY"), over_ssh);

    append_enter_sequence(options, term.out);
    term.enter_length = std::min(term.out.length, static_cast<int>(sizeof term.enter_bytes));
    std::memcpy(term.enter_bytes, term.out.bytes, static_cast<size_t>(term.enter_length));
    clear_output(term.out);
    append_leave_sequence(options, term.out);
    term.leave_length = std::min(term.out.length, static_cast<int>(sizeof term.leave_bytes));
    std::memcpy(term.leave_bytes, term.out.bytes, static_cast<size_t>(term.leave_length));
    clear_output(term.out);

    term.input_gone = false;
    term.output_gone = false;
    term.too_small = false;
    term.view_rows = 0;
    term.view_top = 0;
    term.view_follow = -1;
    term.hint_due = true;
    term.grow_asked = false;
    term.size_known = false;
    term.last_byte_ms = 0;
    term.last_paint_ms = 0;
    term.last_bell_ms = -BELL_INTERVAL_MS;
    term.reports_answered = false;
    term.reports_ignored = false;
    resized = 0;
    continued = 0;

    if (wake_fd() < 0 || tcsetattr(term.in_fd, TCSADRAIN, &term.raw) != 0) {
        if (term.own_out_fd)
            close(term.out_fd);
        return false;
    }
    reset_cancel();
    hold_stderr();
    install_signal_handlers();
    write_all(term.out_fd, term.enter_bytes, term.enter_length);
    // Whether the terminal answers status requests at all is known before the first frame.
    write_all(term.out_fd, STATUS_REQUEST, static_cast<int>(sizeof STATUS_REQUEST - 1));
    term.report_pending = true;
    term.report_sent_ms = now_ms();
    full_screen = 1;
    want_full_screen = 1;
    term.started = true;
    backend_ops = TERMINAL_OPS;
    if (!exit_hooks_installed) {
        exit_hooks_installed = true;
        std::atexit(stop_at_exit);
        previous_terminate = std::set_terminate(stop_on_terminate);
    }
    return true;
}

void terminal_stop() {
    if (!term.started)
        return;
    term.started = false;
    if (backend_ops.wait == wait_for_backend_ops)
        backend_ops = BackendOps{};
    want_full_screen = 0;
    if (full_screen) {
        await_report();
        give_back_terminal(TCSAFLUSH);
    }
    restore_signal_handlers();
    release_stderr();
    if (term.own_out_fd)
        close(term.out_fd);
    term.own_out_fd = false;
}

const char* terminal_refusal() {
    return term.refusal[0] != '\0' ? term.refusal : nullptr;
}

bool terminal_running() {
    return term.started;
}

void terminal_flush(bool force) {
    if (!term.started || !full_screen)
        return;
    paint(force);
}

bool terminal_flush_due() {
    return now_ms() - term.last_paint_ms >= FRAME_INTERVAL_MS;
}

namespace {

// The key that ends the child's screen: full screen comes back, repainted whole.
void leave_child_screen() {
    term.on_child_screen = false;
    write_all(term.out_fd, term.enter_bytes, term.enter_length);
    forget_shown(term.render);
}

// Raises the keys that are complete now; true when there was one. The first key after a
// child's output takes full screen back.
bool take_keys(long long now) {
    if (!deliver_keys(escape_expired(now)))
        return false;
    term.hint_due = false;
    if (term.on_child_screen)
        leave_child_screen();
    return true;
}

// A sleep (a note, a tone) reads the input as it arrives, as a wait does: the escape delay
// counts from the arrival of each byte, so an Esc typed during the sleep stays an Esc and
// does not become the Alt of the key typed after it. The keys wait in the BIOS ring as keys
// typed ahead do; once it is full the rest waits in the terminal.
void sleep_for_backend_ops(int ms) {
    const long long end = now_ms() + ms;
    for (;;) {
        const long long now = now_ms();
        const bool reading = term.started && full_screen && !term.input_gone;
        if (reading)
            take_keys(now);
        if (now >= end)
            return;
        const bool watch = reading && !key_ring_full();
        long long left = end - now;
        if (watch && key_decoder_waiting(term.decoder))
            left = std::min(left, std::max(0LL, term.last_byte_ms + term.escape_delay_ms - now));
        pollfd p{watch ? term.in_fd : -1, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) > 0 && p.revents != 0)
            read_input();
    }
}

// How long a wait in poll() may sleep: until the timeout; but an unfinished sequence is
// always waited for up to its escape delay, by a check too, so an Esc typed while a smart
// key plays is seen before the playback has ended.
int poll_wait(int timeout_ms, long long start, long long now) {
    long long left = -1;
    if (key_decoder_waiting(term.decoder)) {
        left = term.last_byte_ms + term.escape_delay_ms - now;
    } else if (timeout_ms >= 0) {
        left = start + timeout_ms - now;
    } else {
        return -1;
    }
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool terminal_poll_input(int timeout_ms) {
    if (!term.started || !full_screen)
        return false;
    const long long start = now_ms();
    // A keyboard check during long work also shows the work's progress.
    if (timeout_ms == 0)
        paint_work_frame();
    for (;;) {
        if (continued || resized)
            paint(false);
        const long long now = now_ms();
        if (take_keys(now))
            return true;
        if (keys_ended(term.input_gone, timeout_ms != 0))
            return timeout_ms != 0 && deliver_break();
        if (key_ring_full())
            return false;
        pollfd fds[2] = {{term.in_fd, POLLIN, 0}, {wake_fd(), POLLIN, 0}};
        const int ready = poll(fds, 2, poll_wait(timeout_ms, start, now));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0 && fds[1].revents != 0)
            drain_wake_pipe();
        if (ready > 0 && fds[0].revents != 0) {
            read_input();
            continue;
        }
        if (timeout_ms >= 0 && now_ms() - start >= timeout_ms && !key_decoder_waiting(term.decoder))
            return false;
    }
}

void terminal_suspend() {
    if (!term.started || !full_screen)
        return;
    await_report();
    want_full_screen = 0;
    give_back_terminal(TCSADRAIN);
    release_stderr();
    // The child starts on the program's screen as it is now, with the cursor where the
    // program put it, as it would under DOS; its output then runs on from there.
    forget_shown(term.render);
    render_frame();
    append_text(term.out, "\x1b[0m");
    write_output();
}

void terminal_resume_after_child() {
    if (!term.started || full_screen)
        return;
    hold_stderr();
    want_full_screen = 1;
    tcsetattr(term.in_fd, TCSADRAIN, &term.raw);
    full_screen = 1;
    term.on_child_screen = true;
    if (term.view_rows > 0)
        term.view_top = video_rows() - term.view_rows;
    // The program's line feed after the command moves its last output line up by one.
    append_text(term.out, "\x1b[999;1H\r\n");
    write_output();
    int rows = 0;
    CursorView cursor{};
    const uint16_t* cells = frame_cells(rows, cursor);
    assume_shown(term.render, cells, rows);
}

void terminal_bell() {
    if (!term.started || !full_screen)
        return;
    const long long now = now_ms();
    if (now - term.last_bell_ms < BELL_INTERVAL_MS)
        return;
    term.last_bell_ms = now;
    paint(false);
    append_text(term.out, "\a");
    write_output();
}
