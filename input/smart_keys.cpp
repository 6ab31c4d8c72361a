// PLACEHOLDER: smart keys and key files are built separately; this file only keeps the
// reader linkable until then.
#include "input/smart_keys.h"

char* smart_keys[SMART_KEY_SLOTS] = {};
int memorize_allowed = 1;
char key_file_name[KEY_FILE_NAME_MAX + 1] = "";

void store_smart_key(int, const char*) {}
void save_key_file(const char*) {}
void load_key_file(const char*) {}
void choose_key_file() {}
void memorize_dialogue() {}
void record_key(KeyCode) {}

void reset_smart_keys() {
    memorize_allowed = 1;
    key_file_name[0] = '\0';
}
