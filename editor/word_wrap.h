// Word wrap: a character inserted into a full line pushes the words that no longer fit to
// the start of the next line, and what that line can no longer hold moves on down to the end
// of the paragraph; a deletion refills the line with whole words from the next one. Blank
// lines end paragraphs; wrapped text takes the indentation of the line typed on (line_indent).
// With auto_wrap off every overflow gets a newly opened line and deletions pull nothing up.
//
// The words on their way down are kept in wrap_carry (carry_length characters, zero-ended;
// the single byte SPACE_MARKER stands for a space typed at the past-the-end column), words
// pushed out of a line meanwhile in wrap_spare. Nothing of this outlives one key.
#pragma once

#include "editor/editor.h"

constexpr char SPACE_MARKER = static_cast<char>(255);

// The insert branch of typing: puts ch in at the cursor, carries the overflow down, moves the
// cursor and redraws what changed.
void insert_with_wrap(EditorState& e, char ch);
// Puts ch into the cursor line, moving the overflow into wrap_carry. Returns 1 when the cursor
// just moves right, or r <= 0: the cursor goes to column -r of the next line.
int insert_char(EditorState& e, char ch);
// Places wrap_carry at the start of line row, pushing that line's own overflow further down
// (wrap_next_row tells the caller's loop where the rest goes). 1 on success, 0 on failure.
int wrap_into_line(EditorState& e, int row);
// Opens a blank line at row (the cursor stays) and writes the carry into it; on failure the
// text is restored from the whoops copy when data protection is on.
bool open_line_at(EditorState& e, int row);
// Refills line row with whole words from the next line, and so on down the paragraph; sets
// rows_below_changed when it changed anything.
void pull_up_line(EditorState& e, int row);
