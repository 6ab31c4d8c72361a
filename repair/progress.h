// The progress screen of a repair, the one place that knows its rows and columns (1-based).
//
// Layout: a box over rows 3 to 11 and columns 15 to 64, its top panel (row 4) holding the
// database's name above a divider on row 5; the stage title on row 6; the counts on rows 8
// to 10, each label ending where its number (5 digits, right-aligned) starts at column 51.
// The remove-deleted question is asked over the top panel alone (the box then ends on row
// 5); the completion notes go below the box. The dialogue's reporter shows the repair's
// progress through the show_ functions.
#pragma once

#include <cstdint>

#include "mend/reporter.h"

constexpr int BASE_NAME_SHOWN_MAX = 45;  // longer base names show as the bare name

// Clears the screen and draws the database's name in the top panel of the box.
void draw_progress_heading(const char* base_name);
// The labels of the counts (the deleted count only when those records are removed) and the
// whole box with its divider.
void draw_progress_frame(bool remove_deleted);

// The stage's title (the indexing stage also shows the fixes label).
void show_progress_stage(Stage stage);
// The counts, shown modulo 65536 as the numbers of their fields.
void show_record_number(uint32_t number);
void show_deleted_count(uint32_t count);
void show_fix_count(uint32_t count);
// The notes below the box after a completed run; the first one only when records were
// repaired, the last only when the records behind the limit, or behind the end marker
// (behind_end), were kept in over_name (a DOS name, or ""). A note on the places where
// shifted records were put back in step follows when there were any (realigned).
void show_completion_notes(bool records_repaired, const char* over_name, bool behind_end,
                           uint32_t realigned = 0);
