// read_text_line: reads in chunks and puts the file position back behind the line, so that
// a line costs two system calls instead of one per character.
#include "platform/text_line.h"

#include "platform/dos_files.h"

namespace {

constexpr int CHUNK = 512;

}  // namespace

int16_t read_text_line(int handle, char* buffer, int n) {
    if (buffer == nullptr || n < 0 || n > 32766) {
        return -1;
    }
    char chunk[CHUNK];
    int stored = 0;
    bool any = false;   // a byte of this line was met (a line end counts)
    char line_end = 0;  // the CR or LF that ended the line; its partner may follow
    for (;;) {
        int got = dos_read(handle, chunk, CHUNK);
        if (got < 0) {
            buffer[stored] = '\0';
            return -1;
        }
        if (got == 0) {
            break;
        }
        int used = 0;
        bool done = false;
        while (used < got) {
            char c = chunk[used];
            if (line_end != 0) {
                // CR LF and LF CR are one line end.
                if ((c == '\r' || c == '\n') && c != line_end) {
                    ++used;
                }
                done = true;
                break;
            }
            ++used;
            any = true;
            if (c == '\r' || c == '\n') {
                line_end = c;
            } else if (stored < n) {
                buffer[stored++] = c;
            } else {
                // The character behind the first n is skipped; the next call goes on after it.
                done = true;
                break;
            }
        }
        if (used < got && dos_seek(handle, used - got, DOS_SEEK_CUR) < 0) {
            buffer[stored] = '\0';
            return -1;
        }
        if (done) {
            break;
        }
    }
    buffer[stored] = '\0';
    return any ? static_cast<int16_t>(stored + 1) : 0;
}
