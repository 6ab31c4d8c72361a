// The line primitives of the editor and its whoops copy, below every command that changes
// lines: the key table (edit_commands.h), word wrap and the block commands all call them.
//
// Lines are the rows of the text grid (editor.h), 0-based. Opening a line pushes the lines
// below it down and loses the last one; deleting a line pulls them up and leaves the last one
// blank. A mark keeps to its lines through both, and is dropped once it holds none.
//
// The whoops copy (EditorState::whoops_copy, lines * width + 1 bytes) relates to the text by
// whoops_state: InStep (equal), Typing (equal but for the cursor line, kept as it was before
// typing on it began) or AfterChange (the text before the last change command). Typing,
// Del, Backspace and F6 move it to Typing; the main loop returns it to InStep when the cursor
// leaves the line; a change command brings the copy up to the text first and leaves it
// AfterChange, so whoops undoes exactly that command. Without a copy (whoops_copy null) the
// copy operations do nothing.
#pragma once

#include "editor/editor.h"

// The first character of line row.
char* line_at(EditorState& e, int row);
// True when line row holds only blanks.
bool blank_line(const EditorState& e, int row);

// Opens a blank line after line `after` (the cursor line for Enter), losing the last line;
// asks before losing text there when data protection is on. False when it cannot be opened.
bool open_line_after(EditorState& e, int after);
bool open_line_below(EditorState& e);
// Removes line row, the lines below move up and the last line becomes blank.
void delete_line(EditorState& e, int row);
// "Data will be lost from bottom - Okay?": true for Y (no further question during this key).
bool ask_data_loss(EditorState& e);
// Drops the mark (Ctrl-U); the line operations drop it too when it no longer holds a line.
void unmark(EditorState& e);

// The whoops copy.
void take_copy(EditorState& e);           // text to copy
void restore_copy(EditorState& e);        // copy to text (redraw_all)
void copy_line(EditorState& e, int row);  // one line of the text into the copy
// Brings the copy up to the text and leaves it AfterChange, before a change command; with
// data protection off the copy is left alone.
void before_change(EditorState& e);
// The same for the block commands, which read their source from the copy: with data
// protection off the copy is still brought up to the text.
void before_block_change(EditorState& e);
