// Printing the screen (Ctrl-P, Alt-P): every character of the text screen, row by row, goes
// to the printer as a plain printable character, each row ended by CR LF and the page by a
// form feed. The cursor is where it was afterwards; a printer that cannot be opened prints
// nothing.
#pragma once

// What print_screen sends for each screen character.
extern const unsigned char* const PRINT_MAP;
// Sends the characters of the whole screen to the printer.
void print_screen();
