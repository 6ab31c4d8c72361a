// The progress screen: see progress.h.
#include "repair/progress.h"

#include <cstdio>
#include <cstring>

#include "screen/text_cursor.h"
#include "screen/video.h"
#include "screen/window.h"

namespace {

constexpr int BOX_TOP = 3;
constexpr int BOX_LEFT = 15;
constexpr int BOX_RIGHT = 64;
// Same row as the divider, so the full box drawn later turns the bottom edge of the heading panel
// into the divider.
constexpr int HEADING_BOX_BOTTOM = 5;  // the box while the question is asked
constexpr int BOX_BOTTOM = 11;
constexpr int NAME_ROW = 4;
constexpr int DIVIDER_ROW = 5;
constexpr int STAGE_ROW = 6;
constexpr int STAGE_COLUMN = 20;
constexpr int RECORD_ROW = 8;
constexpr int DELETED_ROW = 9;
constexpr int FIXES_ROW = 10;
constexpr int RECORD_LABEL_COLUMN = 25;
constexpr int DELETED_LABEL_COLUMN = 26;
constexpr int FIXES_LABEL_COLUMN = 25;
constexpr int NUMBER_COLUMN = 51;
constexpr int NOTES_ROW = 15;  // the first note; the second follows two rows further down
constexpr int NOTE_COLUMN = 16;
constexpr int NOTE_CONTINUED_COLUMN = 22;  // the second line of a note

// Titles of the stages, each blank-padded over the one it replaces.
constexpr const char* STAGE_TITLES[] = {
    "Deleting records ...  ",
    "Building index ...   ",
    "Processing complete.",
};

// Keeps the low 16 bits, so 65535 shows as is and 65536 as 0. The value thus never exceeds five
// digits, and the fixed width pads a shorter one with blanks that wipe out the digits of a longer
// number before it.
void show_number(int row, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%5u", static_cast<unsigned>(value & 0xFFFF));
    print_text_at(row, NUMBER_COLUMN, text);
}

// A note of two lines; returns the row below it and the blank row that follows.
int show_note(int row, const char* first, const char* second) {
    print_text_at(row, NOTE_COLUMN, first);
    print_text_at(row + 1, NOTE_CONTINUED_COLUMN, second);
    return row + 3;
}

}  // namespace

// Clears the screen, so it must come before the other drawing functions. A name of up to 45
// characters is shown whole; of a longer one, at most eight characters after the last backslash,
// or its first eight when it has none.
void draw_progress_heading(const char* base_name) {
    clear_screen();
    char bare[9];
    const char* name = base_name;
    if (std::strlen(base_name) > BASE_NAME_SHOWN_MAX) {
        const char* slash = std::strrchr(base_name, '\\');
        std::snprintf(bare, sizeof bare, "%.8s", slash != nullptr ? slash + 1 : base_name);
        name = bare;
    }
    text_row = NAME_ROW;
    centre_line(name);
    frame_at(BOX_TOP, BOX_LEFT, HEADING_BOX_BOTTOM, BOX_RIGHT);
}

void draw_progress_frame(bool remove_deleted) {
    print_text_at(RECORD_ROW, RECORD_LABEL_COLUMN, "Working on record number: ");
    if (remove_deleted) {
        print_text_at(DELETED_ROW, DELETED_LABEL_COLUMN, "Deleted records removed: ");
    }
    frame_at(BOX_TOP, BOX_LEFT, BOX_BOTTOM, BOX_RIGHT);
    // Top and bottom are the same row, which makes the frame a single line. The coordinates here
    // count from 0, hence the 1 taken off each.
    draw_frame(DIVIDER_ROW - 1, BOX_LEFT - 1, DIVIDER_ROW - 1, BOX_RIGHT - 1, BOX_TEE,
               screen_attrs.attr_normal);
}

void show_progress_stage(Stage stage) {
    // The stage's value is the index, so the titles must stand in the order of the Stage
    // enumerators.
    print_text_at(STAGE_ROW, STAGE_COLUMN, STAGE_TITLES[static_cast<int>(stage)]);
    if (stage == Stage::Indexing) {
        // The label's last blank falls on column 51, where the number starts, so a fix count has
        // to be drawn after it.
        print_text_at(FIXES_ROW, FIXES_LABEL_COLUMN, "    Number of fixes made:  ");
    }
}

void show_record_number(uint32_t number) {
    show_number(RECORD_ROW, number);
}

void show_deleted_count(uint32_t count) {
    show_number(DELETED_ROW, count);
}

void show_fix_count(uint32_t count) {
    show_number(FIXES_ROW, count);
}

// Each note moves the next one down three rows. With repaired records and an over file, the row
// here is 21 and 21 + 3 exceeds 21, so the realigned note gives way; with only one of the two it
// fits.
void show_completion_notes(bool records_repaired, const char* over_name, bool behind_end,
                           uint32_t realigned) {
    int row = NOTES_ROW;
    if (records_repaired) {
        row = show_note(row, "NOTE: All repaired records now have an '@' in",
                        "position 1 of the record.");
    }
    row = show_note(row, "NOTE: Your database is now in 'physical' sequence,",
                    "not in any 'logical' (sorted) sequence.");
    // Below the other notes, where the screen has room for it.
    if (realigned > 0 && row + (over_name[0] != '\0' ? 3 : 0) <= NOTES_ROW + 6) {
        char places[64];
        std::snprintf(places, sizeof places, "step at %u place%s of the data file.",
                      static_cast<unsigned>(realigned), realigned == 1 ? "" : "s");
        row = show_note(row, "NOTE: Records that had shifted were put back in", places);
    }
    if (over_name[0] != '\0') {
        const char* slash = std::strrchr(over_name, '/');
        const char* backslash = std::strrchr(over_name, '\\');
        const char* base = slash > backslash ? slash + 1 : backslash ? backslash + 1 : over_name;
        char kept[64];
        // At most 35 characters of the name keep the line to 49, ending at column 70.
        std::snprintf(kept, sizeof kept, "were kept in %.35s.", base);
        // The number in this text is MAX_RECORDS written out; change both together.
        show_note(row,
                  behind_end ? "NOTE: The records behind the end marker"
                             : "NOTE: The records behind the 65533rd",
                  kept);
    }
}
