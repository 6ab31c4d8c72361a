// The editor's key table and editing commands: typing in overlay and insert mode, deletion,
// the line commands (open, split, delete, clear, erase to the end), the switches for
// auto-wrap and data protection, and the whoops copy that restores data just lost.
//
// The whoops copy (EditorState::whoops_copy, lines * width + 1 bytes) relates to the text by
// whoops_state: InStep (equal), Typing (equal but for the cursor line, kept as it was before
// typing on it began) or AfterChange (the text before the last change command). Typing,
// Del, Backspace and F6 move it to Typing; the main loop returns it to InStep when the cursor
// leaves the line; a change command brings the copy up to the text first and leaves it
// AfterChange, so whoops undoes exactly that command.
//
// All operations take the EditorState they work on; questions go through the message boxes
// and leave their answer in current_key.
#pragma once

#include "editor/editor.h"

// Reads one key with read_key and carries it out; the key stays in current_key, where the
// main loop looks for F10 and Esc. editor_key() works on the global editor.
void editor_key_on(EditorState& e);
void editor_key();
// Carries out the key in current_key (already read) from the keypad translation on.
void carry_out_key(EditorState& e);

// Types one key: overlay or insert at the cursor.
void type_key(EditorState& e, int key);

// Opens a blank line after line `after` (the cursor line for Enter), losing the last line;
// asks before losing text there when data protection is on. False when it cannot be opened.
bool open_line_after(EditorState& e, int after);
bool open_line_below(EditorState& e);
// Removes line row, the lines below move up and the last line becomes blank.
void delete_line(EditorState& e, int row);
// Deletes the character at (row, col), refilling the line from the next when auto_wrap is on.
void delete_char(EditorState& e, int row, int col);
// "Data will be lost from bottom - Okay?": true for Y (no further question during this key).
bool ask_data_loss(EditorState& e);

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
