// The help viewer: reads one topic of the help file and shows it in a message-style list box.
//
// The file is opened and closed on every call and nothing but current_key survives it. A
// topic number past the section's table, an empty topic and a length out of range show
// nothing; only the first ten sections of the header are read.
#include "input/help.h"

#include <cstdio>
#include <cstring>

#include "input/help_decode.h"
#include "input/keys.h"
#include "platform/dos_files.h"
#include "platform/text.h"
#include "screen/far_memory.h"
#include "screen/list_box.h"
#include "screen/report_files.h"
#include "screen/video.h"

char help_file_path[HELP_PATH_MAX + 1] = "";
HelpSearch help_search;

namespace {

constexpr int MAX_SECTIONS = 10;
constexpr int TOPIC_SLACK = 205;  // bytes the topic buffer holds beyond the topic
constexpr int ERROR_BEEP_HZ = 600;
const char HELP_NAME[] = "Help";

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Reads exactly count bytes. A file that ends early is damaged: it is reported as a failed
// read, so no part of a topic is ever taken from bytes that are not there.
bool read_exact(int handle, void* buffer, int count) {
    int got = read_with_report(handle, buffer, count, HELP_NAME);
    if (got >= 0 && got < count)
        report_file_error("Error reading ", HELP_NAME);
    return got == count;
}

struct SectionEntry {
    uint32_t table;   // file offset of the topic table
    uint16_t topics;  // topics in the section
};

// The topic's bytes into a new block of length + TOPIC_SLACK bytes (zero after the topic).
uint8_t* read_topic(int handle, int section, int topic, int& length) {
    uint8_t count_bytes[2];
    if (!read_exact(handle, count_bytes, 2))
        return nullptr;
    int sections = count_bytes[0] | count_bytes[1] << 8;
    if (sections > MAX_SECTIONS)
        sections = MAX_SECTIONS;
    SectionEntry entries[MAX_SECTIONS] = {};
    for (int s = 0; s < sections; ++s) {
        uint8_t raw[6];
        if (!read_exact(handle, raw, 6))
            return nullptr;
        entries[s] = {le32(raw), static_cast<uint16_t>(raw[4] | raw[5] << 8)};
    }
    if (section < 0 || section >= sections || topic < 0 || topic >= entries[section].topics) {
        return nullptr;
    }
    uint8_t offsets[8];
    if (dos_seek(handle, static_cast<long>(entries[section].table) + 4L * topic, DOS_SEEK_SET) <
            0 ||
        !read_exact(handle, offsets, 8)) {
        return nullptr;
    }
    uint32_t start = le32(offsets);
    length = static_cast<int16_t>(static_cast<uint16_t>(le32(offsets + 4) - start));
    if (length <= 0 || length > MAX_HELP_TOPIC_BYTES)
        return nullptr;
    if (dos_seek(handle, static_cast<long>(start), DOS_SEEK_SET) < 0)
        return nullptr;
    auto* bytes =
        static_cast<uint8_t*>(far_realloc(nullptr, static_cast<size_t>(length) + TOPIC_SLACK));
    if (!bytes)
        return nullptr;
    memset(bytes, 0, static_cast<size_t>(length) + TOPIC_SLACK);
    if (!read_exact(handle, bytes, length)) {
        far_free(bytes);
        return nullptr;
    }
    return bytes;
}

// The decoded lines of one topic, each its own far block, and the list handed to the box.
struct HelpLines {
    char title[HELP_LINE_MAX + 1];  // decoded line 0, or "" when too long
    ListItem* items;                // body lines and the end item
    int count;                      // body lines in items
};

void release_lines(HelpLines& lines) {
    if (!lines.items)
        return;
    for (int i = 0; i < lines.count; ++i) {
        char* text = const_cast<char*>(lines.items[i].text);
        far_free(text);
    }
    far_free(lines.items);
}

bool decode_topic(const uint8_t* bytes, int length, HelpLines& lines) {
    static HelpLineSpan spans[HELP_LINES_MAX];
    int body = bytes[0];
    int found = split_help_lines(bytes, length, spans, body + 1);
    char line[HELP_LINE_MAX + 1];
    lines.title[0] = '\0';
    if (found > 0 &&
        decode_help_line(bytes + spans[0].start, spans[0].length, line) <= HELP_TITLE_MAX) {
        strcpy(lines.title, line);
    }
    int shown = found > 0 ? found - 1 : 0;
    lines.items = static_cast<ListItem*>(far_realloc(nullptr, sizeof(ListItem) * (shown + 1)));
    if (!lines.items)
        return false;
    lines.count = 0;
    for (int i = 0; i < shown; ++i) {
        decode_help_line(bytes + spans[i + 1].start, spans[i + 1].length, line);
        char* text = nullptr;
        if (!far_strdup(text, line, 1))
            return false;
        lines.items[lines.count++] = {text, "", 0};
    }
    static const char END_TEXT[] = {LIST_END, 0};
    static const char ANY_KEY[] = {LIST_ANY_KEY, 0};
    lines.items[lines.count] = {END_TEXT, ANY_KEY, 0};
    return true;
}

void show_lines(const HelpLines& lines) {
    char heading[HELP_LINE_MAX + 8];
    snprintf(heading, sizeof heading, "Help: %s", lines.title);
    ListBoxSpec descriptor{};
    descriptor.mode = LIST_MESSAGE;
    descriptor.position = 8;
    descriptor.current = -1;
    descriptor.top_bound = 0;
    descriptor.left_bound = 0;
    descriptor.bottom_bound = static_cast<int16_t>(video_state.screen_rows - 1);
    descriptor.right_bound = static_cast<int16_t>(video_state.screen_cols - 1);
    pick_list(descriptor, heading, lines.items);
}

// The box for a help file that the start-up search did not find: the places it looked.
void show_search_places() {
    HelpLines lines{};
    copy_text(lines.title, "TBX.HLP not found", sizeof lines.title);
    static const char LOOKED[] = "The help file TBX.HLP is in none of:";
    static const char END_TEXT[] = {LIST_END, 0};
    static const char ANY_KEY[] = {LIST_ANY_KEY, 0};
    ListItem items[HELP_PLACES_MAX + 2];
    items[lines.count++] = {LOOKED, "", 0};
    for (int i = 0; i < help_search.count; ++i) {
        items[lines.count++] = {help_search.places[i], "", 0};
    }
    items[lines.count] = {END_TEXT, ANY_KEY, 0};
    lines.items = items;
    beep(ERROR_BEEP_HZ, 1);
    show_lines(lines);
}

}  // namespace

void show_help() {
    if (help_blocked == 0)
        help_viewer(HELP_SECTION_CONTEXT, help_topic);
}

void help_viewer(int section, int topic) {
    help_blocked = 1;
    int row = 0, col = 0;
    int shape = video_state.cursor_state;
    get_and_hide_cursor(row, col);
    int handle = -1;
    uint8_t* bytes = nullptr;
    HelpLines lines{};
    char must = help_search.count > 0 ? 'F' : 'M';  // 'F': the places box reports it
    if (open_with_report(&handle, help_file_path, must, HELP_NAME)) {
        int length = 0;
        bytes = read_topic(handle, section, topic, length);
        if (bytes && decode_topic(bytes, length, lines))
            show_lines(lines);
    } else if (help_search.count > 0) {
        show_search_places();
    }
    help_blocked = 0;
    close_handle(&handle);
    far_free(bytes);
    release_lines(lines);
    set_cursor_shape(shape);
    set_cursor(row, col);
    current_key = KEY_NONE;
}

void reset_help() {
    help_file_path[0] = '\0';
    help_search = HelpSearch{};
}
