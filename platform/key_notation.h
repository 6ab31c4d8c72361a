// The key numbers of the smart-key notation: "[" n "]" stands for the key with KeyCode n for
// n <= 255 and 256 - n for n >= 256 ("[13]" Enter, "[324]" F10, "[1259]" the editor's -1003).
//
// Only the number is read here. What a reader does around it differs and stays with it: the
// headless backend reads a stream and gives back what a "[" read ahead; the key reader's
// playback also knows "^" references and pauses.
#pragma once

#include <cstddef>

constexpr int MAX_KEY_NUMBER = 1600;
constexpr int MAX_KEY_NUMBER_CHARS = 4;  // characters between the brackets

// The number of "[" n "]" at the front of text, the "[" already taken: n when the first "]"
// among the first MAX_KEY_NUMBER_CHARS + 1 of the available characters closes a number in
// 1 .. MAX_KEY_NUMBER (leading blanks and a sign allowed), and *length then the characters up
// to and including the "]"; else 0 and *length untouched.
int key_number(const char* text, size_t available, size_t* length);

// The KeyCode of key number n (1 .. MAX_KEY_NUMBER).
inline int key_code_of_number(int n) {
    return n <= 255 ? n : 256 - n;
}
