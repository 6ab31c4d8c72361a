// The Editor Menu and Mark Options; see editor_menu.h for the model.
#include "editor/editor_menu.h"

#include <cstring>

#include "input/keys.h"
#include "screen/list_box.h"
#include "screen/message_box.h"
#include "screen/window.h"

namespace {

// Turns a menu choice into the key code of a command: run_editor_menu shows a list and looks the
// chosen letter up in a key table, and editor_menu_on moves between the two menus until a command
// or an exit is chosen. The result travels in current_key. The Editor Menu is a writable array
// filled from a constant start array on first use, and the two update functions then patch it to
// follow auto_wrap and data_protection. Each item letter must therefore have an entry in the
// matching key table.
constexpr char END_TEXT[] = {LIST_END, 0};
constexpr ListItem END_ITEM = {END_TEXT, "", 0};
constexpr ListItem WHOOPS_ITEM = {"(W)hoops", "Restore data just lost (or Ctrl W)", 'W'};
constexpr ListItem EXIT_ITEM = {"e(X)it menu", "Exit the menu (or Esc)", 'X'};

constexpr char WRAP_DETAIL_TEXT[] = "Turn auto-wrap off. (or Ctrl A)";
// Counted from 0: "Turn auto-wrap " takes offsets 0 to 14. Changing the wording before the switch
// word means changing this number too.
constexpr int WRAP_WORD_AT = 15;  // where "off." stands in the description
char wrap_detail[sizeof WRAP_DETAIL_TEXT];

// Control-key commands get negative codes, with c as the letter's place in the alphabet: ctrl(1)
// stands for Ctrl A and ctrl(23) for Ctrl W.
constexpr int ctrl(int c) {
    return -(EDITOR_CONTROL_BASE + c);
}

// The first item points at the wrap_detail buffer rather than at a literal, so rewriting the
// buffer changes the menu without touching the item.
const ListItem EDITOR_MENU_START[EDITOR_MENU_SIZE] = {
    {"(A)uto-wrap toggle", wrap_detail, 'A'},
    {"(B)lock mark", "Mark one corner of block (or Ctrl B)", 'B'},
    {"(C)lear to line end", "Erase from cursor to end of line (or F6)", 'C'},
    {"(D)elete line", "Delete current line (or F5)", 'D'},
    {"(E)rase to eof", "Erase to end of file (or Ctrl E)", 'E'},
    {"(L)ine/s mark", "Mark top/bottom line (or Ctrl L)", 'L'},
    {"(M)ark operations", "Go to mark options menu", 'M'},
    {"(N)ext word", "Go to next word (or Ctrl right arrow)", 'N'},
    {"(P)rev word", "Go to previous word (or Ctrl left arrow)", 'P'},
    {"(R)eformat", "Reformat para/or mark (or Ctrl R)", 'R'},
    {"(S)plit line", "Split line at cursor (or Ctrl BackSlash)", 'S'},
    {"(U)nmark", "Unmark marked area (or Ctrl U)", 'U'},
    WHOOPS_ITEM,
    EXIT_ITEM,
    END_ITEM,
};

}  // namespace

// Static storage starts as zeros, so a null text in the first item means that the menu has not
// been loaded yet.
static ListItem EDITOR_MENU_ITEMS[EDITOR_MENU_SIZE];  // the start contents, rewritten at run time

const MenuKey EDITOR_MENU_KEYS[] = {
    {ctrl(1), 'A'},
    {ctrl(2), 'B'},
    {KEY_F6, 'C'},
    {KEY_F5, 'D'},
    {ctrl(5), 'E'},
    {ctrl(12), 'L'},
    {MENU_MARK_OPTIONS, 'M'},
    {KEY_CTRL_RIGHT, 'N'},
    {KEY_CTRL_LEFT, 'P'},
    {ctrl(18), 'R'},
    {ctrl(28), 'S'},
    {ctrl(21), 'U'},
    {ctrl(23), 'W'},
    {KEY_ESC, 'X'},
    {0, -1},
};

static const ListItem MARK_MENU_ITEMS[MARK_MENU_SIZE] = {
    {"(C)opy mark", "Copy area at cursor (or Ctrl C)", 'C'},
    {"(D)elete mark", "Delete area (or Ctrl D)", 'D'},
    {"(F)ill mark", "Fill area with char (or Ctrl F)", 'F'},
    {"(L)owercase", "Change area to lower case", 'L'},
    {"(M)ove mark", "Move area to cursor (or Ctrl M)", 'M'},
    {"(O)verlay with marked", "Overlay at cursor with area (or Ctrl O)", 'O'},
    {"(R)eformat", "Reformat to marked area (or Ctrl R)", 'R'},
    {"(U)ppercase", "Change area to upper case", 'U'},
    EXIT_ITEM,
    END_ITEM,
};

const MenuKey MARK_MENU_KEYS[] = {
    {ctrl(3), 'C'},  {ctrl(4), 'D'}, {ctrl(6), 'F'}, {ctrl(13), 'M'}, {ctrl(15), 'O'},
    {ctrl(18), 'R'}, {KEY_ESC, 'X'}, {-2000, 'U'},   {-2001, 'L'},    {0, -1},
};

namespace {

// Loads the menu at first use, so it starts from its load-time contents.
void ensure_menu() {
    // Each function that reads or patches the array calls this first; a patch made before loading
    // would be overwritten by the start contents.
    if (!EDITOR_MENU_ITEMS[0].text)
        reset_editor_menu();
}

// Finds the end by its marker, since the end moves when the whoops item comes or goes. The array
// must be loaded, and an end item must always remain in it.
int first_end_item() {
    int i = 0;
    while (EDITOR_MENU_ITEMS[i].text[0] != LIST_END)
        ++i;
    return i;
}

}  // namespace

void update_wrap_item() {
    ensure_menu();
    // Both words are four characters long, the second padded with a space, so the copy replaces
    // the old word completely and keeps the closing zero byte.
    std::memcpy(wrap_detail + WRAP_WORD_AT, auto_wrap ? "off." : "on. ", 4);
}

void update_whoops_item() {
    ensure_menu();
    const int end = first_end_item();
    // The exit item is last, so the whoops item, if there, stands two before the end; the letter
    // after the parenthesis identifies it.
    const bool present = EDITOR_MENU_ITEMS[end - 2].text[1] == 'W';
    if (data_protection && !present) {
        // With the item gone the end is at 13: whoops goes to 12, exit to 13, and the spare end
        // item at 14 becomes the end again.
        EDITOR_MENU_ITEMS[end - 1] = WHOOPS_ITEM;
        EDITOR_MENU_ITEMS[end] = EXIT_ITEM;
    } else if (!data_protection && present) {
        // From the full menu with its end at 14, exit moves up to 12 and an end item goes to 13;
        // the old one at 14 stays as the spare.
        EDITOR_MENU_ITEMS[end - 2] = EXIT_ITEM;
        EDITOR_MENU_ITEMS[end - 1] = END_ITEM;
    }
}

int run_editor_menu(const EditorState& e, const char* heading, const ListItem* items,
                    const MenuKey* keys) {
    ListBoxSpec menu_box{};
    menu_box.mode = LIST_MENU;
    menu_box.position = 6;
    menu_box.current = -1;
    menu_box.f10_returns = 0;
    menu_box.letter_column = 0;
    menu_box.top_bound = 0;
    menu_box.left_bound = static_cast<int16_t>(e.inner_left);
    menu_box.bottom_bound = static_cast<int16_t>(e.inner_bottom);
    menu_box.right_bound = static_cast<int16_t>(e.inner_right);
    use_reserve = 1;
    const int result = pick_list(menu_box, heading, items);
    // Set before the search so that a result with no entry in the key table gives no command.
    current_key = NEUTRAL_KEY;
    for (const MenuKey* key = keys; key->letter != -1; ++key)
        if (key->letter == result) {
            current_key = static_cast<KeyCode>(key->code);
            break;
        }
    return current_key;
}

void editor_menu_on(EditorState& e) {
    ensure_menu();
    for (;;) {
        const int code = run_editor_menu(e, "Editor Menu:", EDITOR_MENU_ITEMS, EDITOR_MENU_KEYS);
        // Esc must not stay in current_key here: the main loop would take it as abandoning the
        // whole edit, not just the menu.
        if (code == KEY_ESC || code == NEUTRAL_KEY) {
            current_key = NEUTRAL_KEY;
            return;
        }
        if (code != MENU_MARK_OPTIONS)
            return;
        if (e.mark_kind == 0) {
            error_box("No area is currently marked.");
            continue;
        }
        const int mark_code = run_editor_menu(e, "Mark Options:", MARK_MENU_ITEMS, MARK_MENU_KEYS);
        // Leaving Mark Options goes back to the Editor Menu, while any other result, NEUTRAL_KEY
        // included, closes both menus.
        if (mark_code == KEY_ESC)
            continue;
        current_key = static_cast<KeyCode>(mark_code);
        return;
    }
}

void editor_menu() {
    editor_menu_on(editor);
}

const ListItem* editor_menu_items() {
    ensure_menu();
    return EDITOR_MENU_ITEMS;
}

const ListItem* mark_menu_items() {
    return MARK_MENU_ITEMS;
}

void reset_editor_menu() {
    // The start contents say "off." and include the whoops item, which matches auto_wrap and
    // data_protection both being 1.
    std::memcpy(wrap_detail, WRAP_DETAIL_TEXT, sizeof WRAP_DETAIL_TEXT);
    for (int i = 0; i < EDITOR_MENU_SIZE; ++i)
        EDITOR_MENU_ITEMS[i] = EDITOR_MENU_START[i];
}
