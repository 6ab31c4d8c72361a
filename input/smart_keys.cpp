// PLACEHOLDER: smart keys and key files are built separately; this file only keeps the
// reader linkable until then.
#include "input/smart_keys.h"

#include <cstring>

#include "input/memory.h"

char* smart_keys[SMART_KEY_SLOTS] = {};
int memorize_allowed = 1;
char key_file_name[KEY_FILE_NAME_MAX + 1] = "";

void store_smart_key(int slot, const char* text) {
    if (slot < 0 || slot >= SMART_KEY_SLOTS) {
        return;
    }
    smart_keys[slot] = renew_block(smart_keys[slot], std::strlen(text) + 1);
    if (smart_keys[slot] != nullptr) {
        std::strcpy(smart_keys[slot], text);
    }
}
void save_key_file(const char*) {}
void load_key_file(const char*) {}
void choose_key_file() {}
void memorize_dialogue() {}
void record_key(KeyCode) {}

void reset_smart_keys() {
    for (char*& slot : smart_keys) {
        slot = release_block(slot);
    }
    memorize_allowed = 1;
    key_file_name[0] = '\0';
}
