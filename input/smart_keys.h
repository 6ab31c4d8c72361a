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
constexpr int KEY_DIRECTORY_MAX = 80;   // characters of key_file_directory

extern char* smart_keys[SMART_KEY_SLOTS];          // each slot's own allocated text, or null
extern int memorize_allowed;                       // cleared by the profile's "/SYSPW" [1]
extern char key_file_name[KEY_FILE_NAME_MAX + 1];  // current key file without ".key" [""]
// Drive and path (with its final backslash) whose key files Alt-M lists; the database
// selection sets it [""].
extern char key_file_directory[KEY_DIRECTORY_MAX + 1];

// Replaces the slot's text with a copy (the slot is left empty when memory runs out).
void store_smart_key(int slot, const char* text);
// Writes name + ".key" through a temporary file renamed over it; a failure shows the notice
// "Error writing on KEY file" with the system's description and leaves the old file as it was.
void save_key_file(const char* name);
// Reads name + ".key" into the slots it has lines for; the path without its extension becomes
// key_file_name even when the file cannot be read.
void load_key_file(const char* name);
// key_file_name from a path: only the extension of the last component is dropped.
void set_key_file_name(const char* path);
void set_key_file_directory(const char* drive_and_path);
// Alt-M: list the key files and load the one the user names.
void choose_key_file();
// Alt-Y, read by fetch_key: starts memorizing, or stops it and stores the recording.
void memorize_dialogue();
// fetch_key hands every key it returns here; appended to the recording while memorizing, in
// the notation that plays it back as the same key. typed: the key typed the character its
// code is (a letter, but not Ctrl-Up, whose code 201 is the character of no key typed); only
// such a key is written as that character, every other one as "[n]".
void record_key(KeyCode key, bool typed);
// 1 while keys are being memorized.
int memorizing();

void reset_smart_keys();
