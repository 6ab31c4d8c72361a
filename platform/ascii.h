// ASCII character tests that ignore the C locale: names, keys and numbers in the files and
// expressions are compared letter by letter as DOS did, whatever locale the user runs.
#pragma once

inline char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool ascii_is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline bool ascii_is_digit(char c) {
    return c >= '0' && c <= '9';
}
