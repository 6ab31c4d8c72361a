// Smart keys: 22 keyboard macros in the notation of input/keys.h, their recording
// (memorizing, started and stopped with Alt-Y) and the key files that keep them.
//
// Slots: 0-8 Alt-1 .. Alt-9, 9 Alt-0, 10 Alt-minus, 11 Alt-equals, 12-21 Alt-F1 .. Alt-F10.
// A slot that was never set (null) counts as an empty text everywhere.
#pragma once

#include "input/keys.h"

constexpr int SMART_KEY_SLOTS = 22;
constexpr int MEMORIZED_MAX = 318;      // characters of one recording
constexpr int KEY_FILE_LINE_MAX = 322;  // characters taken from one key-file line
constexpr int KEY_FILE_NAME_MAX = 65;   // characters of key_file_name

extern char* smart_keys[SMART_KEY_SLOTS];          // each slot's own allocated text, or null
extern int memorize_allowed;                       // cleared by the profile's "/SYSPW" [1]
extern char key_file_name[KEY_FILE_NAME_MAX + 1];  // current key file without ".key" [""]

// Replaces the slot's text with a copy (the slot is left empty when memory runs out).
void store_smart_key(int slot, const char* text);
// Writes / reads name + ".key".
void save_key_file(const char* name);
void load_key_file(const char* name);
// Alt-M: list the key files and load the one the user names.
void choose_key_file();
// Alt-Y, read by fetch_key: starts memorizing, or stops it and stores the recording.
void memorize_dialogue();
// fetch_key hands every key it returns here; appended to the recording while memorizing.
void record_key(KeyCode key);

void reset_smart_keys();
