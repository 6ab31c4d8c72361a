// File operations that report their own failures; see report_files.h for the model.
#include "screen/report_files.h"

#include <cstring>

#include "platform/dos_files.h"
#include "platform/pc.h"
#include "screen/message_box.h"
#include "screen/video.h"

namespace {

constexpr int ERROR_BEEP_HZ = 600;

// Where the cursor stays while DOS works on the open.
constexpr int OPEN_CURSOR_ROW = 10;
constexpr int OPEN_CURSOR_COL = 10;

}  // namespace

void report_file_error(const char* prefix, const char* name) {
    static constexpr char SUFFIX[] = " file.";
    // sizeof counts the terminator too, so the 7 bytes of the array give a length of 6.
    constexpr int suffix_length = sizeof SUFFIX - 1;
    char text[MAX_REPORT_TEXT + 1];
    // The whole message must also fit inside its box on the screen.
    int limit = video_state.screen_cols - 2 < MAX_REPORT_TEXT ? video_state.screen_cols - 2
                                                              : MAX_REPORT_TEXT;
    prefix = prefix != nullptr ? prefix : "";
    name = name != nullptr ? name : "";

    int length = 0;
    // Appends at most room characters. A negative room, possible on a very narrow screen, is
    // raised to 0 so that memcpy never gets a negative size.
    auto append = [&](const char* part, int room) {
        int n = static_cast<int>(std::strlen(part));
        n = n < room ? n : room;
        n = n > 0 ? n : 0;
        std::memcpy(text + length, part, static_cast<size_t>(n));
        length += n;
    };
    // Prefix and name both leave 6 characters free for the ending. On 80 columns limit is 78:
    // "Cannot open " takes 12, the name gets at most 78 - 6 - 12 = 60, and the suffix fills the
    // last 6.
    append(prefix, limit - suffix_length);
    append(name, limit - suffix_length - length);
    append(SUFFIX, limit - length);
    text[length] = '\0';

    beep(ERROR_BEEP_HZ, 1);
    error_box(text);
}

// A short count or 0 is passed on without a box; a negative result alone is reported.
int read_with_report(int handle, void* buffer, int count, const char* name) {
    int got = dos_read(handle, buffer, count);
    if (got < 0) {
        report_file_error("Error reading ", name);
        return -1;
    }
    return got;
}

char single_drive_letter(const char* path, unsigned char equipment, unsigned char current_drive) {
    // The order of the tests matters: path[1] is read after path[0] is known not to be the
    // terminator.
    if (path == nullptr || path[0] == '\0' || path[1] != ':') {
        return '\0';
    }
    char drive = path[0];
    bool diskette = drive == 'a' || drive == 'A' || drive == 'b' || drive == 'B';
    // Bit 0 of the BIOS equipment byte says that diskette drives exist, bits 6 and 7 hold their
    // number minus one: 0x01 is one drive, 0x41 is two.
    bool one_drive = (equipment & 0x01) != 0 && (equipment & 0xC0) == 0;
    if (!diskette || !one_drive) {
        return '\0';
    }
    bool lower = drive == 'a' || drive == 'b';
    char letter = current_drive == 1 ? 'B' : 'A';
    return lower ? static_cast<char>(letter - 'A' + 'a') : letter;
}

int open_with_report(int* handle_out, const char* path, char must, const char* name) {
    int row = 0;
    int col = 0;
    // Position and state must be read before save_cursor, which hides the cursor and so changes
    // both.
    get_cursor(row, col);
    int state = video_state.cursor_state;
    save_cursor();
    set_cursor(OPEN_CURSOR_ROW, OPEN_CURSOR_COL);

    // DOS 5 with no file-sharing support: a plain read-only open without a sharing mode.
    int handle = -1;
    if (path != nullptr) {
        char letter =
            single_drive_letter(path, bda_peek(BDA_EQUIPMENT), bda_peek(BDA_SINGLE_DRIVE));
        if (letter != '\0') {
            size_t length = std::strlen(path);
            char fixed[MAX_DOS_PATH];
            // A path too long for the buffer is not opened; handle stays -1 and the call ends like
            // a failed open.
            if (length < sizeof fixed) {
                std::memcpy(fixed, path, length + 1);
                fixed[0] = letter;
                handle = dos_open(fixed, DOS_READ_ONLY);
            }
        } else {
            handle = dos_open(path, DOS_READ_ONLY);
        }
    }
    *handle_out = handle;

    set_cursor(row, col);
    // The shape comes after the position because state 0 moves the cursor off the screen again.
    set_cursor_shape(state);
    if (handle >= FIRST_FILE_HANDLE) {
        return 1;
    }
    if (must == 'M') {
        beep(ERROR_BEEP_HZ, 1);
        report_file_error("Cannot open ", name);
    }
    return 0;
}

// Storing 0 makes a second call on the same variable do nothing.
void close_handle(int* handle) {
    if (*handle >= FIRST_FILE_HANDLE) {
        dos_close(*handle);
        *handle = 0;
    }
}
