// The console streams. State: the two streams in use; null stands for stdin and stdout.
#include "platform/console.h"

#include <cstdarg>

namespace {

struct ConsoleState {
    FILE* in = nullptr;   // where lines are read; null for stdin
    FILE* out = nullptr;  // where text goes; null for stdout
};

ConsoleState console;

FILE* input_stream() {
    return console.in != nullptr ? console.in : stdin;
}
FILE* output_stream() {
    return console.out != nullptr ? console.out : stdout;
}

}  // namespace

void console_write(const char* text) {
    fputs(text, output_stream());
}

void console_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(output_stream(), format, args);
    va_end(args);
}

int console_read_line(char* buffer, int size) {
    if (buffer == nullptr || size < 1) {
        return -1;
    }
    FILE* in = input_stream();
    int length = 0;
    int c;
    while ((c = fgetc(in)) != EOF && c != '\n') {
        if (length + 1 < size) {
            buffer[length] = static_cast<char>(c);
        }
        ++length;
    }
    buffer[length + 1 < size ? length : size - 1] = '\0';
    if (c == EOF && length == 0) {
        return -1;
    }
    return length;
}

void console_flush() {
    fflush(output_stream());
}

void console_use(FILE* in, FILE* out) {
    console.in = in;
    console.out = out;
}

void reset_console() {
    console = ConsoleState{};
}

void console_error(const char* text) {
    fflush(output_stream());
    fputs(text, stderr);
}
