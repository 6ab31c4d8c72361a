// The profile TABULIX.PRO: the user's standing settings for all the product's programs.
//
// A line holds options "/KEYWORD,value"; each value runs to the next "/". Keywords are
// matched in upper case as listed or entirely in lower case, only at their first appearance
// in a line and only when a "," follows directly. apply_profile_line applies the options
// of a line in the order of the option table (profile.cpp), not in the order they stand in.
//
// Settings that other modules act on are stored in those modules (colours and snow_wait in
// screen/video.h, memorize_allowed in input/smart_keys.h, fast_write in input/dos_command.h,
// case_find in calc/evaluator.h, playback_text in input/keys.h); the ones tbxmend only keeps
// live in `profile` below.
// Passwords are kept in memory only: nothing ever shows, logs or writes them.
#pragma once

#include <cstdint>

constexpr int PROFILE_LINE_MAX = 511;  // characters of a profile line and of a value
constexpr int PROFILE_TEXT_MAX = 80;   // printer control texts
constexpr int PRINTER_PORT_MAX = 5;
constexpr int PROFILE_PATH_MAX = 50;  // the /PATH answer
constexpr int PROFILE_FILE_MAX = 8;   // the /FILE database name
constexpr int PASSWORD_LENGTH = 3;
constexpr unsigned char SCRAMBLED_PASSWORD_MARK = 254;  // a value's first byte: scrambled form
// Amounts by which the scrambled form shifts the password's first, second and third
// characters upwards; every program that writes or reads the profile uses these.
inline constexpr int PASSWORD_SHIFTS[PASSWORD_LENGTH] = {7, 3, 11};

struct Password {
    char text[PASSWORD_LENGTH + 1];  // upper case, terminated; empty when none was given
    int no_password;                 // the operation's no-password flag [1]
};

// What tbxmend stores from the profile without acting on it, and the dialogue presets.
struct ProfileSettings {
    int auto_skip = 0;                                 // /AUTOSKIP
    char condensed[PROFILE_TEXT_MAX + 1] = {};         // /CONDENSED printer text
    int case_sort = 0;                                 // /CASESORT
    int expert_mode = 0;                               // /EXPERT
    int index_buffer_size = 16334;                     // /IXBUFSIZE
    char label[PROFILE_LINE_MAX + 1] = {};             // /LBL: as long as its value
    char normal[PROFILE_TEXT_MAX + 1] = {};            // /NORMAL printer text
    int page_length = 66;                              // /PAGELEN
    char printer_port[PRINTER_PORT_MAX + 1] = "LPT1";  // /PRPORT
    int trap_errors = 1;                               // /NOTRAP clears it
    Password add{"", 1};                               // /ADDPW
    Password del{"", 1};                               // /DELPW
    Password modify{"", 1};                            // /MODPW
    Password sort{"", 1};                              // /SORTPW
    Password system{"", 1};                            // /SYSPW (no flag; clears memorize_allowed)
    Password use{"", 1};                               // /USEPW
    Password extra{"", 1};                             // /XXXPW (no flag)
    char drive[3] = {};                    // /DRIVE: letter and ":", empty when not given
    char path[PROFILE_PATH_MAX + 1] = {};  // /PATH, empty when not given
    int path_given = 0;                    // a /PATH option was read
    char file[PROFILE_FILE_MAX + 1] = {};  // /FILE, empty when not given
};

extern ProfileSettings profile;

// Finds the option keyword ("/FG") in line: value gets its text (leading and trailing blanks
// and then one trailing "," removed, at most PROFILE_LINE_MAX characters; value holds
// PROFILE_LINE_MAX + 1), number its leading decimal number as a signed 16-bit value.
bool find_option(const char* line, const char* keyword, char* value, int16_t* number);
// Applies the options of one line. /DRIVE, /FILE and /PATH only from the main profile.
void apply_profile_line(const char* line, bool main_profile);
// Reads the profile file (a DOS name) line by line until its end, a failed read, or a line
// that is empty or begins with a control character. A file that cannot be opened is passed
// over in silence. The main profile is the one whose name contains "TABULIX.PRO".
void read_profile(const char* file_name);

// The password a value gives: its first three characters, or the three after the scrambled
// form's mark shifted back; upper case.
void decode_password(const char* value, char* password);

void reset_profile();
