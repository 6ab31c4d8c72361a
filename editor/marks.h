// Marks and block commands of the multi-line editor.
//
// A mark is either whole lines (mark_kind 1, columns 0 .. width - 1) or a block of lines and
// columns (mark_kind 2), held in EditorState as mark_top .. mark_bottom and mark_left ..
// mark_right, inclusive text coordinates. Ctrl-B and Ctrl-L share `corners`: the first key
// after an unmark marks the cursor's cell or line, each further key moves the nearer edges
// to the cursor; Ctrl-U is unmark (lines.h). The marked area shows in attr_reverse; a mark
// change repaints attributes only.
//
// The block commands read their source from whoops_copy, which they first bring up to the
// text (before_block_change), so they can write into the text freely; whoops then undoes
// them. A command that needs a mark and finds none sounds the 800 Hz tone.
#pragma once

#include "editor/editor.h"

// Command codes that only the Mark Options menu produces.
constexpr int KEY_MARK_UPPER = -2000;
constexpr int KEY_MARK_LOWER = -2001;

void set_block_corner(EditorState& e);  // Ctrl-B
void set_line_mark(EditorState& e);     // Ctrl-L
// Sets the attributes of the inner rectangle after the mark: reverse inside, normal around.
void paint_mark_attributes(EditorState& e);

void copy_mark(EditorState& e);                // Ctrl-C
void move_mark(EditorState& e);                // Ctrl-M
void overlay_mark(EditorState& e, char kind);  // 'C' copy, 'M' move, 'O' Ctrl-O
void insert_mark(EditorState& e, char kind);   // block only: 'C' copy or 'M' move
void delete_mark(EditorState& e);              // Ctrl-D
void fill_mark(EditorState& e);                // Ctrl-F
void change_case(EditorState& e, char kind);   // 'U' upper, 'L' lower
// Ctrl-R: lays the words of the paragraph at the cursor, or of the marked lines, out in the
// mark's columns (the full width without a mark) and moves the following text up behind it.
void reformat(EditorState& e);
