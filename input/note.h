// The note: a one-line centred message in a single frame, in reverse video, that stays up for
// about a second (the key reader's Ctrl-Z, the calculator's result, the smart keys' refusals).
// One note is open at a time; it remembers the cursor and the tick count at which it opened,
// so end_note keeps it up NOTE_MIN_TICKS in all and close_note puts the cursor back.
#pragma once

constexpr int NOTE_MIN_TICKS = 18;  // clock ticks a note stays up in end_note

// Opens the note (replacing one that is open); end_note waits until it has been up for
// NOTE_MIN_TICKS and closes it; close_note closes it at once.
void show_note(const char* text);
void end_note();
void close_note();

void reset_note();
