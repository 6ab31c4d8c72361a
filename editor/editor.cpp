// Set-up, main loop and drawing of the text editor (placeholder bodies until the screen and
// key modules are in).
#include "editor/editor.h"

EditorState editor;
int auto_wrap = 1;
int data_protection = 1;
char* recall_text = nullptr;
const char* editor_hint_narrow = nullptr;
const char* editor_hint_wide = nullptr;

void edit_text(const char*, char*, int, int, int, int, int, int, int, int) {}

void reset_editor() {
    editor = EditorState{};
    auto_wrap = 1;
    data_protection = 1;
    recall_text = nullptr;
    editor_hint_narrow = nullptr;
    editor_hint_wide = nullptr;
}
