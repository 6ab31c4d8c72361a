// The help viewer: shows one topic of the help file in a message-style list box.
//
// help_topic (input/keys.h) names the topic of the prompt on screen; help_blocked is set
// while the viewer runs, so Alt-H inside help does nothing.
#pragma once

constexpr int HELP_SECTION_CONTEXT = 1;  // the section whose topics are help_topic numbers
constexpr int HELP_PATH_MAX = 67;        // characters of help_file_path

// The help file found at start-up (current directory, beside the program, or in
// ../share/tabulix/ from the program's directory).
extern char help_file_path[HELP_PATH_MAX + 1];

// Where the start-up search looked when it found no help file, so that Alt-H can say so
// instead of naming a file that was never there. Set by the application's search; count 0
// when the file was found or no search was made, and then a failed open is reported as
// usual.
constexpr int HELP_PLACES_MAX = 3;
struct HelpSearch {
    int count;                                        // places in places
    char places[HELP_PLACES_MAX][HELP_PATH_MAX + 1];  // the directories, in the order tried
};
extern HelpSearch help_search;

// Alt-H: help for help_topic unless help_blocked.
void show_help();
// Shows topic of section and waits for a key; leaves KEY_NONE in current_key.
void help_viewer(int section, int topic);

void reset_help();
