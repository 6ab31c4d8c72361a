// The editor's two menus: F3 in a multi-line editor opens the Editor Menu, whose item
// "(M)ark operations" leads to Mark Options. Choosing an item gives the key code of the
// command, which the key handling then carries out as if its key had been pressed.
//
// Each menu is a ListItem array for pick_list (ended by an item whose text is the byte
// LIST_END) and a key table pairing command codes with the item letters (ended by a letter
// of -1). Both are static and keep their contents between calls; two Editor Menu entries are
// rewritten at run time: the auto-wrap description follows auto_wrap, and the "(W)hoops"
// item is there only while data_protection is on.
#pragma once

#include "editor/editor.h"

struct ListItem;  // screen/list_box.h

// Pairs of a command code and the letter of its menu item.
struct MenuKey {
    int code;    // the command's key code (1: open Mark Options, 27: leave the menu)
    int letter;  // the item's key letter; -1 ends the table
};

constexpr int EDITOR_MENU_SIZE = 15;  // fourteen items and the end item, or one spare end
constexpr int MARK_MENU_SIZE = 10;
constexpr int MENU_MARK_OPTIONS = 1;  // the code of "(M)ark operations"

// The item arrays (EDITOR_MENU_SIZE and MARK_MENU_SIZE entries) and their key tables.
const ListItem* editor_menu_items();
const ListItem* mark_menu_items();
extern const MenuKey EDITOR_MENU_KEYS[];
extern const MenuKey MARK_MENU_KEYS[];

// F3: runs the menus; current_key then holds the chosen command's code, or NEUTRAL_KEY.
void editor_menu_on(EditorState& e);
void editor_menu();
// Shows one menu inside the editor's text area (in the reserve window slot) and turns the
// chosen letter into its command code, left in current_key and returned (NEUTRAL_KEY for
// none).
int run_editor_menu(const EditorState& e, const char* heading, const ListItem* items,
                    const MenuKey* keys);

// The two rewrites.
void update_wrap_item();
void update_whoops_item();

// Puts both menus back to their load-time contents.
void reset_editor_menu();
