// The help viewer: shows one topic of the help file in a message-style list box.
//
// help_topic (input/keys.h) names the topic of the prompt on screen; help_blocked is set
// while the viewer runs, so Alt-H inside help does nothing.
#pragma once

constexpr int HELP_SECTION_CONTEXT = 1;  // the section whose topics are help_topic numbers
constexpr int HELP_PATH_MAX = 67;        // characters of help_file_path

// The help file found at start-up (current directory, else beside the program).
extern char help_file_path[HELP_PATH_MAX + 1];

// Alt-H: help for help_topic unless help_blocked.
void show_help();
// Shows topic of section and waits for a key; leaves KEY_NONE in current_key.
void help_viewer(int section, int topic);

void reset_help();
