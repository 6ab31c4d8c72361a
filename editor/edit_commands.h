// The editor's key table and editing commands, on top of the other editor modules: typing in
// overlay and insert mode, deletion, the line commands (open, split, delete, clear, erase to
// the end), the switches for auto-wrap and data protection, and whoops, which restores data
// just lost from the copy that lines.h keeps.
//
// All operations take the EditorState they work on; questions go through the message boxes
// and leave their answer in current_key.
#pragma once

#include "editor/editor.h"

// Reads one key with read_key and carries it out; the key stays in current_key, where the
// main loop looks for F10 and Esc.
void editor_key_on(EditorState& e);
// Carries out the key in current_key (already read) from the keypad translation on.
void carry_out_key(EditorState& e);

// Types one key: overlay or insert at the cursor.
void type_key(EditorState& e, int key);

// Deletes the character at (row, col), refilling the line from the next when auto_wrap is on.
void delete_char(EditorState& e, int row, int col);
