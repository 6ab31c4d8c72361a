// Message boxes and the memory box; see message_box.h for the model.
#include "screen/message_box.h"

const char KEYS_ANY[] = "\x01";
const char KEYS_YN[] = "YN";
const char KEYS_NONE[] = "";

int message_box(const char*, const char*, const char*, const char*) {
    return -1;
}
int error_box(const char* text) {
    return message_box(text, "", "Error:", KEYS_ANY);
}
int question_box(const char* text) {
    return message_box(text, "", "Question:", KEYS_YN);
}
int ask_box(const char* text, const char* prompt, const char* keys) {
    return message_box(text, prompt, "Question:", keys);
}
int wait_box(const char* text, char) {
    return message_box(text, "", "Information:", KEYS_NONE);
}
int text_box(const char* const*, int, const char*) {
    return -1;
}
void memory_box(const char*) {}
int out_of_memory() {
    return 0;
}
void reset_message_box() {}
