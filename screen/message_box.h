// Ready-made dialogues of the library: the one-line message boxes headed "Error:",
// "Question:", "Information:" or "Working:", a plain text box of centred lines, and the
// "Insufficient memory available." box that still shows when no memory is left.
//
// Message boxes are list boxes (list_box.h) in message mode (they wait for an accepted key)
// or notice mode (they return at once and leave the box open). All of them share one static
// descriptor and one five-line item list; a box opened from a hot key while another box
// waits takes them over. The memory box is a text box in the reserve window slot, so it
// allocates nothing. Coordinates are 0-based screen rows and columns.
#pragma once

// Accepted-key strings of message boxes.
extern const char KEYS_ANY[];   // the byte 1: any key ends the box
extern const char KEYS_YN[];    // "YN": only Y or N, either case
extern const char KEYS_NONE[];  // empty: the box does not wait (notice)

// The line that ends a text_box line list: the byte 2, then 'C' to centre every line.
constexpr char TEXT_END = 2;

// Shows text and prompt under heading; returns the accepted key (letters upper-cased), 27
// for Esc, the window handle for a notice (keys empty), or -1 when the box cannot open.
int message_box(const char* text, const char* prompt, const char* heading, const char* keys);
// "Error:" box that any key ends; returns that key.
int error_box(const char* text);
// "Question:" box for Y or N: returns 89, 78, 27 for Esc, or -1.
int question_box(const char* text);
// "Question:" box with the caller's prompt and accepted keys.
int ask_box(const char* text, const char* prompt, const char* keys);
// Notice that stays open: kind 'I' "Information:", 'W' "Working:" (both with
// "Please wait ....."), any other kind "Information:" without a prompt. Returns the window
// handle for close_window, or -1.
int wait_box(const char* text, char kind);
// A box of lines ended by a line starting with TEXT_END, placed by position 0-8 (mod 3
// horizontal, / 3 vertical); box is a frame string, all blanks for no visible frame.
// Returns the window handle, or -1 when there is nothing to show or no window.
int text_box(const char* const* lines, int position, const char* box);
// Warning beep, text in a double frame with "Press a key to continue ...", one key, close.
void memory_box(const char* text);
// The allocator's exhaustion report: the memory box in the reserve window slot. Returns the
// key that closed it.
int out_of_memory();

// Puts the shared descriptor and item lists back to their load-time state.
void reset_message_box();
