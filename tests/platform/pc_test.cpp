#include "platform/pc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/backend.h"
#include "platform/cancel.h"
#include "platform/headless.h"
#include "platform/keymap.h"
#include "tests/support/headless_run.h"

namespace {

uint16_t read_key_word() {
    Registers r;
    r.ax = 0x0000;
    bios_interrupt(0x16, r);
    return r.ax;
}

bool peek_key_word(uint16_t& word) {
    Registers r;
    r.ax = 0x0100;
    bios_interrupt(0x16, r);
    word = r.ax;
    return !r.carry;
}

TEST(ScreenMemory, WritesOutsideThePageOrSegmentTouchNothing) {
    start_headless_run("");
    video_poke(COLOUR_SEGMENT, 0, 0x1E41);
    EXPECT_EQ(screen_cell(0, 0), 0x1E41);
    EXPECT_EQ(video_peek(COLOUR_SEGMENT, 0), 0x1E41);
    video_poke(MONO_SEGMENT, 2, 0x0742);  // no mono adapter in mode 3
    EXPECT_EQ(screen_cell(0, 1), BLANK_CELL);
    video_poke(COLOUR_SEGMENT, 0xFFFE, 0x0743);
    EXPECT_EQ(video_peek(COLOUR_SEGMENT, 0xFFFE), BLANK_CELL);
    video_poke_attr(COLOUR_SEGMENT, 0, 0x70);
    EXPECT_EQ(screen_cell(0, 0), 0x7041);
    EXPECT_EQ(screen_cell(25, 0), BLANK_CELL);
}

TEST(Keyboard, RingKeepsFifteenWordsAndStoresNoReleases) {
    start_headless_run("");
    for (int i = 0; i < 20; ++i)
        keyboard_event(0x1E, static_cast<uint16_t>(0x1E00 + 'a' + i), 0);
    keyboard_event(0x9E, 0, 0);
    uint16_t word = 0;
    ASSERT_TRUE(peek_key_word(word));
    EXPECT_EQ(word, 0x1E61);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(read_key_word(), 0x1E61 + i);
    EXPECT_FALSE(peek_key_word(word));
    EXPECT_EQ(word, 0xFFFF);
}

TEST(Keyboard, KeypadEnterReadsAsMainEnter) {
    start_headless_run("");
    keyboard_event(0x1C, 0xE00D, 0);
    EXPECT_EQ(read_key_word(), 0x1C0D);
}

int trapped = 0;
InterruptHandler saved_vector = nullptr;
void counting_trap() {
    ++trapped;
    call_interrupt_handler(saved_vector);
}

TEST(Keyboard, EventsGoThroughTheHookedVector) {
    start_headless_run("");
    saved_vector = get_interrupt_vector(9);
    set_interrupt_vector(9, counting_trap);
    trapped = 0;
    keyboard_event(0x2E, 0x2E03, SHIFT_CTRL);
    EXPECT_EQ(trapped, 1);
    EXPECT_EQ(port_in(0x60), 0x2E);
    EXPECT_EQ(bda_peek(0x17), SHIFT_CTRL);
    EXPECT_EQ(read_key_word(), 0x2E03);
    set_interrupt_vector(9, saved_vector);
}

TEST(Speaker, RecordsFrequencyAndTicksWhileTheGateIsOpen) {
    start_headless_run("");
    port_out(0x43, 0xB6);
    uint16_t divisor = static_cast<uint16_t>(1193180 / 800);
    port_out(0x42, low_byte(divisor));
    port_out(0x42, high_byte(divisor));
    port_out(0x61, port_in(0x61) | 3);
    sleep_until_tick(bios_ticks() + 3);
    port_out(0x61, port_in(0x61) & ~3);
    ASSERT_EQ(tone_count(), 1);
    EXPECT_EQ(tone_at(0).frequency, 800);
    EXPECT_EQ(tone_at(0).ticks, 3);
}

TEST(VideoBios, AdapterQueriesAnswerAsTheChosenCard) {
    struct Case {
        Adapter adapter;
        int mode;
        int rows;
        uint8_t vga_al;   // AL after int 10h AX=1A00h
        uint8_t ega_bl;   // BL after AH=12h BL=10h
        uint8_t rows_dl;  // DL after AX=1130h (0 when not answered)
        uint16_t crtc;    // 0040:0063
    } cases[] = {
        {Adapter::Vga, 3, 25, 0x1A, 3, 24, 0x3D4},   {Adapter::Vga, 3, 50, 0x1A, 3, 49, 0x3D4},
        {Adapter::Ega, 3, 43, 0x00, 3, 42, 0x3D4},   {Adapter::Cga, 3, 25, 0x00, 0x10, 0, 0x3D4},
        {Adapter::Mda, 7, 25, 0x00, 0x10, 0, 0x3B4},
    };
    for (const Case& c : cases) {
        start_headless_run("");
        select_adapter(c.adapter, c.mode, c.rows);
        Registers r;
        r.ax = 0x1A00;
        bios_interrupt(0x10, r);
        EXPECT_EQ(low_byte(r.ax), c.vga_al) << c.rows;
        r = {};
        r.ax = 0x1200;
        r.bx = 0x0010;
        bios_interrupt(0x10, r);
        EXPECT_EQ(low_byte(r.bx), c.ega_bl) << c.rows;
        r = {};
        r.ax = 0x1130;
        r.bx = 0x0300;
        bios_interrupt(0x10, r);
        EXPECT_EQ(low_byte(r.dx), c.rows_dl) << c.rows;
        EXPECT_EQ(bda_peek_word(0x63), c.crtc);
        r = {};
        r.ax = 0x0F00;
        bios_interrupt(0x10, r);
        EXPECT_EQ(low_byte(r.ax), c.mode);
        EXPECT_EQ(video_rows(),
                  c.adapter == Adapter::Vga || c.adapter == Adapter::Ega ? c.rows : 25);
    }
}

TEST(VideoBios, ScrollWithZeroLinesBlanksTheWindow) {
    start_headless_run("");
    for (int i = 0; i < 80 * 25; ++i)
        video_poke(COLOUR_SEGMENT, static_cast<uint16_t>(i * 2), 0x0758);
    Registers r;
    r.ax = 0x0600;
    r.bx = 0x1E00;
    r.cx = make_word(2, 3);
    r.dx = make_word(4, 10);
    bios_interrupt(0x10, r);
    EXPECT_EQ(screen_cell(2, 3), 0x1E20);
    EXPECT_EQ(screen_cell(4, 10), 0x1E20);
    EXPECT_EQ(screen_cell(4, 11), 0x0758);
    EXPECT_EQ(screen_cell(1, 3), 0x0758);
}

TEST(VideoBios, CursorShapeFollowsTheScanLines) {
    struct Case {
        uint16_t cx;
        CursorShape shape;
    } cases[] = {
        {0x0607, CursorShape::Underline}, {0x0306, CursorShape::Block},
        {0x0003, CursorShape::UpperHalf}, {0x0B0D, CursorShape::Underline},
        {0x060D, CursorShape::Block},     {0x2000, CursorShape::Hidden},
    };
    for (const Case& c : cases) {
        Registers r;
        r.ax = 0x0100;
        r.cx = c.cx;
        bios_interrupt(0x10, r);
        EXPECT_EQ(cursor_view().shape, c.shape) << std::hex << c.cx;
    }
}

TEST(Headless, NotationBecomesBiosWords) {
    struct Case {
        const char* keys;
        std::vector<uint16_t> words;
    } cases[] = {
        {"a", {0x1E61}},
        {"A?", {0x1E41, 0x353F}},
        {"[13][27][8][9]", {0x1C0D, 0x011B, 0x0E08, 0x0F09}},
        {"[324][291][302][288]", {0x4400, 0x2300, 0x2E00, 0x2000}},
        {"[329][336][376]", {0x4900, 0x5000, 0x7800}},
        {"[3]", {0x2E03}},
        {"x\ny", {0x2D78, 0x1579}},
        {"[x]", {0x1A5B, 0x2D78, 0x1B5D}},
        {"[1601]", {0x1A5B, 0x0231, 0x0736, 0x0B30, 0x0231, 0x1B5D}},
        {"[12345]", {0x1A5B, 0x0231, 0x0332, 0x0433, 0x0534, 0x0635, 0x1B5D}},
        {"[ 13][+27][013]", {0x1C0D, 0x011B, 0x1C0D}},
        {"[-13]", {0x1A5B, 0x0C2D, 0x0231, 0x0433, 0x1B5D}},
        {"[1 3]", {0x1A5B, 0x0231, 0x3920, 0x0433, 0x1B5D}},
    };
    for (const Case& c : cases) {
        start_headless_run(c.keys);
        for (uint16_t expected : c.words)
            EXPECT_EQ(read_key_word(), expected) << c.keys;
        // Past the end the hard cancel arrives: the BIOS stores word 0 and notes the break.
        EXPECT_EQ(read_key_word(), 0x0000) << c.keys;
        EXPECT_TRUE(cancel_requested());
    }
}

TEST(Headless, KeyPressesOfTheSpecialCodes) {
    struct Case {
        int code;
        uint8_t scan;
        uint16_t word;
        uint8_t shift;
    } cases[] = {
        {201, 0x48, 0x8D00, SHIFT_CTRL},   {210, 0x03, 0x0300, SHIFT_CTRL},
        {16, 0x19, 0x1910, SHIFT_CTRL},    {-115, 0x4B, 0x7300, SHIFT_CTRL},
        {-15, 0x0F, 0x0F00, SHIFT_LEFT},   {-104, 0x3B, 0x6800, SHIFT_ALT},
        {-1001, 0x1E, 0x1E01, SHIFT_CTRL}, {-1013, 0x32, 0x320D, SHIFT_CTRL},
        {-1008, 0x23, 0x2308, SHIFT_CTRL}, {13, 0x1C, 0x1C0D, 0},
        {-1027, 0x46, 0x0000, SHIFT_CTRL},  // the editor's Ctrl-Break, not Esc
    };
    for (const Case& c : cases) {
        KeyPress p{};
        ASSERT_TRUE(key_press_for_code(c.code, p)) << c.code;
        EXPECT_EQ(p.scan, c.scan) << c.code;
        EXPECT_EQ(p.word, c.word) << c.code;
        EXPECT_EQ(p.shift, c.shift) << c.code;
    }
}

// The extended keys of the enhanced keyboard (Alt with Esc, Backspace, Tab, Enter and the
// punctuation keys, the grey keys with Ctrl or Alt, F11 and F12 with a shift) can be typed in
// the notation as well as on the terminal.
TEST(Headless, NotationTypesEveryExtendedKeyOfTheKeyboard) {
    const uint8_t scans[] = {0x01, 0x0E, 0x1A, 0x1C, 0x27, 0x33, 0x34, 0x35, 0x37, 0x4A, 0x4E, 0x87,
                             0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8E, 0x90, 0x94, 0x95, 0x96, 0x97, 0x98,
                             0x99, 0x9B, 0x9D, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    for (uint8_t scan : scans) {
        const std::string keys = "[" + std::to_string(256 + scan) + "]";
        start_headless_run(keys.c_str());
        EXPECT_EQ(read_key_word(), scan << 8) << keys;
    }
}

TEST(Headless, SnapshotBeforeEachKeyAndTrailingBlanksRemoved) {
    start_headless_run("ab");
    video_poke(COLOUR_SEGMENT, 0, 0x0748);
    video_poke(COLOUR_SEGMENT, 2, 0x07C9);  // a frame corner
    read_key_word();
    read_key_word();
    read_key_word();  // past the end: no snapshot
    std::string text = headless_snapshots();
    std::string one = "--- screen ---\nH\xE2\x95\x94\n" + std::string(24, '\n');
    EXPECT_EQ(text, one + one);
}

}  // namespace

namespace {

TEST(Console, TeletypeWrapsAndScrollsAtTheBottom) {
    start_headless_run("");
    Registers r;
    r.ax = 0x0200;
    r.dx = make_word(24, 78);
    bios_interrupt(0x10, r);
    for (char c : std::string("abc"))
        dos_console_output(static_cast<uint8_t>(c));
    // "ab" fill row 24 and the wrap scrolls the page: they move up to row 23.
    EXPECT_EQ(low_byte(screen_cell(23, 78)), 'a');
    EXPECT_EQ(low_byte(screen_cell(23, 79)), 'b');
    EXPECT_EQ(low_byte(screen_cell(24, 0)), 'c');
    EXPECT_EQ(cursor_view().row, 24);
    EXPECT_EQ(cursor_view().col, 1);
    dos_console_output('\r');
    dos_console_output('\n');
    EXPECT_EQ(low_byte(screen_cell(23, 0)), 'c');
    EXPECT_EQ(cursor_view().col, 0);
}

TEST(BiosDataArea, ReachesTheDosByteOfTheSingleDisketteDrive) {
    // 0050:0004 is 0040:0104: the drive (0 A, 1 B) a single diskette drive stands for.
    start_headless_run("");
    EXPECT_EQ(bda_peek(0x104), 0) << "power-on: drive A";
    bda_poke(0x104, 1);
    EXPECT_EQ(bda_peek(0x104), 1);
    reset_pc();
    EXPECT_EQ(bda_peek(0x104), 0);
}

}  // namespace

namespace {

TEST(Headless, CancelSignalsAskToCancelInsteadOfKilling) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int null_in = open("/dev/null", O_RDONLY);
            dup2(null_in, STDIN_FILENO);
            stop_backend();  // a headless run of an earlier test may still be in place
            start_backend();
            raise(sig);
            _exit(backend_kind() == BackendKind::Headless && cancel_requested() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << sig;
        EXPECT_EQ(WEXITSTATUS(status), 0) << sig;
    }
}

}  // namespace

namespace {

// Standard input is read ahead for "[" that is no key number, and read again in order.
TEST(Headless, StandardInputGivesBackWhatABracketReadAhead) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[1]);
        dup2(fds[0], STDIN_FILENO);
        int null_out = open("/dev/null", O_WRONLY);
        dup2(null_out, STDOUT_FILENO);
        stop_backend();  // a headless run of an earlier test may still be in place
        start_backend();
        const uint16_t expected[] = {0x1A5B, 0x0231, 0x0332, 0x0433,
                                     0x0534, 0x0635, 0x1B5D, 0x1C0D};
        for (uint16_t word : expected) {
            Registers r;
            bios_interrupt(0x16, r);
            if (r.ax != word)
                _exit(1);
        }
        _exit(0);
    }
    close(fds[0]);
    const char keys[] = "[12345][13]";
    ASSERT_EQ(write(fds[1], keys, sizeof keys - 1), static_cast<ssize_t>(sizeof keys - 1));
    close(fds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
