// Profile reading: see profile.h.
#include "repair/profile.h"

#include <cctype>
#include <cstring>

#include "calc/evaluator.h"
#include "input/dos_command.h"
#include "input/keys.h"
#include "input/smart_keys.h"
#include "platform/dos_files.h"
#include "platform/text.h"
#include "platform/text_line.h"
#include "screen/video.h"

// Turns the option lines of a profile file into settings. read_profile hands each line to
// apply_profile_line, which walks the OPTIONS table and has find_option cut out the value behind
// each keyword; the table row's action then stores it. Most actions write to the global below,
// others to globals of the screen, search and playback code. Settings add up over lines and files:
// a later line changes just what it names, until reset_profile puts the defaults back into the
// global.
ProfileSettings profile;

namespace {

// Copies at most max characters of value into out (max + 1 bytes).
void store_text(char* out, const char* value, int max) {
    copy_text(out, value, static_cast<size_t>(max) + 1);
}

// With flag false, no_password keeps the value it had, as for /SYSPW and /XXXPW.
void store_password(Password& password, const char* value, bool flag) {
    decode_password(value, password.text);
    if (flag) {
        password.no_password = 0;
    }
}

// Reads an optional sign and the digits behind it, and stops at the first other character. Text
// without a leading digit gives 0, "66 lines" gives 66, and "70000" wraps to 4464.
int16_t leading_number(const char* text) {
    int sign = 1;
    if (*text == '+' || *text == '-') {
        sign = *text == '-' ? -1 : 1;
        ++text;
    }
    uint16_t value = 0;  // wraps as the 16-bit original did
    while (std::isdigit(static_cast<unsigned char>(*text))) {
        value = static_cast<uint16_t>(value * 10 + (*text - '0'));
        ++text;
    }
    return static_cast<int16_t>(sign < 0 ? -value : value);
}

// What one option does with its value.
using OptionAction = void (*)(const char* value, int16_t number);

struct ProfileOption {
    const char* keyword;  // upper case, with its "/"
    bool main_only;       // applied from the main profile only
    OptionAction apply;
};

// The options in the order they are applied.
const ProfileOption OPTIONS[] = {
    {"/ADDPW", false, [](const char* v, int16_t) { store_password(profile.add, v, true); }},
    {"/AUTOSKIP", false, [](const char*, int16_t) { profile.auto_skip = 1; }},
    {"/BG", false, [](const char*, int16_t n) { screen_attrs.bg = static_cast<uint16_t>(n); }},
    {"/CONDENSED", false,
     [](const char* v, int16_t) { store_text(profile.condensed, v, PROFILE_TEXT_MAX); }},
    {"/CASEFIND", false, [](const char*, int16_t) { case_find = 1; }},
    {"/CASESORT", false, [](const char*, int16_t) { profile.case_sort = 1; }},
    {"/DELPW", false, [](const char* v, int16_t) { store_password(profile.del, v, true); }},
    {"/EXPERT", false, [](const char*, int16_t) { profile.expert_mode = 1; }},
    {"/FASTVIEW", false, [](const char*, int16_t) { video_state.snow_wait = 0; }},
    {"/FASTWRITE", false, [](const char*, int16_t) { fast_write = 1; }},
    {"/FG", false, [](const char*, int16_t n) { screen_attrs.fg = static_cast<uint16_t>(n); }},
    {"/FG2", false, [](const char*, int16_t n) { screen_attrs.fg2 = static_cast<uint16_t>(n); }},
    {"/IXBUFSIZE", false, [](const char*, int16_t n) { profile.index_buffer_size = n; }},
    {"/LBL", false, [](const char* v, int16_t) { store_text(profile.label, v, PROFILE_LINE_MAX); }},
    {"/MODPW", false, [](const char* v, int16_t) { store_password(profile.modify, v, true); }},
    {"/NORMAL", false,
     [](const char* v, int16_t) { store_text(profile.normal, v, PROFILE_TEXT_MAX); }},
    {"/PAGELEN", false, [](const char*, int16_t n) { profile.page_length = n; }},
    {"/PRPORT", false,
     [](const char* v, int16_t) { store_text(profile.printer_port, v, PRINTER_PORT_MAX); }},
    {"/NOTRAP", false, [](const char*, int16_t) { profile.trap_errors = 0; }},
    {"/SORTPW", false, [](const char* v, int16_t) { store_password(profile.sort, v, true); }},
    {"/SYSPW", false,
     [](const char* v, int16_t) {
         store_password(profile.system, v, false);
         memorize_allowed = 0;
     }},
    {"/USEPW", false, [](const char* v, int16_t) { store_password(profile.use, v, true); }},
    {"/XXXPW", false, [](const char* v, int16_t) { store_password(profile.extra, v, false); }},
    {"/KEYIN", false,
     [](const char* v, int16_t) { store_text(playback_text, v, PLAYBACK_SIZE - 1); }},
    {"/DRIVE", true,
     [](const char* v, int16_t) {
         // Only the first character counts, so "C" and "CD" both give "C:"; an empty value gives
         // an empty string.
         profile.drive[0] = v[0];
         profile.drive[1] = v[0] != '\0' ? ':' : '\0';
         profile.drive[2] = '\0';
     }},
    {"/FILE", true, [](const char* v, int16_t) { store_text(profile.file, v, PROFILE_FILE_MAX); }},
    {"/PATH", true,
     [](const char* v, int16_t) {
         store_text(profile.path, v, PROFILE_PATH_MAX);
         // Set even when the value is empty, which tells an empty /PATH from none at all.
         profile.path_given = 1;
     }},
};

}  // namespace

// Writes at most PASSWORD_LENGTH characters and a terminator, so password needs one byte more than
// that. The shift is taken off before the change to upper case, since the stored byte is not yet
// the real character.
void decode_password(const char* value, char* password) {
    const unsigned char* v = reinterpret_cast<const unsigned char*>(value);
    bool scrambled = v[0] == SCRAMBLED_PASSWORD_MARK;
    const unsigned char* from = scrambled ? v + 1 : v;
    int i = 0;
    for (; i < PASSWORD_LENGTH && from[i] != '\0'; ++i) {
        int c = from[i];
        if (scrambled) {
            // The mask keeps the result a byte when the shift is the larger: 5 less 10 gives 251.
            c = (c - PASSWORD_SHIFTS[i]) & 0xFF;
        }
        password[i] = static_cast<char>(std::toupper(c));
    }
    password[i] = '\0';
}

// Returns false, with value and number untouched, unless the keyword is found with a comma right
// behind it. value must hold PROFILE_LINE_MAX + 1 bytes.
bool find_option(const char* line, const char* keyword, char* value, int16_t* number) {
    size_t length = std::strlen(keyword);
    const char* at = std::strstr(line, keyword);
    if (at == nullptr) {
        // Tried only when the upper case form is absent; a keyword in mixed case matches neither.
        // The zero fill ends the string, as the loop leaves the last byte alone.
        char lower[16] = {};
        for (size_t i = 0; i < length && i < sizeof lower - 1; ++i) {
            lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(keyword[i])));
        }
        at = std::strstr(line, lower);
    }
    // The comma test keeps "/FG2,4" from being read as /FG.
    if (at == nullptr || at[length] != ',') {
        return false;
    }
    const char* from = at + length + 1;
    int n = 0;
    // A value ends at the next slash, so it can never contain one.
    while (from[n] != '\0' && from[n] != '/' && n < PROFILE_LINE_MAX) {
        ++n;
    }
    int start = 0;
    while (start < n && from[start] == ' ') {
        ++start;
    }
    int end = n;
    while (end > start && from[end - 1] == ' ') {
        --end;
    }
    // Drops the comma that separates this option from the next: in "/PAGELEN, 66,/FG,7" the value
    // is cut to "66".
    if (end > start && from[end - 1] == ',') {
        --end;
    }
    std::memcpy(value, from + start, static_cast<size_t>(end - start));
    value[end - start] = '\0';
    *number = leading_number(value);
    return true;
}

void apply_profile_line(const char* line, bool main_profile) {
    // Room for the longest line, the two characters appended below and the terminator.
    char text[PROFILE_LINE_MAX + 3];
    store_text(text, line, PROFILE_LINE_MAX);
    // Gives the last option the same ending as the others. A bare "/EXPERT" becomes "/EXPERT,/",
    // so it has the comma find_option asks for, and an empty value.
    std::strcat(text, ",/");
    char value[PROFILE_LINE_MAX + 1];
    int16_t number = 0;
    // The table's order decides, not the order in the line, and each option is applied at most
    // once per line.
    for (const ProfileOption& option : OPTIONS) {
        if ((main_profile || !option.main_only) &&
            find_option(text, option.keyword, value, &number)) {
            option.apply(value, number);
        }
    }
    // The value buffer held what the line said; passwords leave no copy behind.
    std::memset(value, 0, sizeof value);
    std::memset(text, 0, sizeof text);
}

void read_profile(const char* file_name) {
    int handle = dos_open(file_name, DOS_READ_ONLY);
    // A file that cannot be opened leaves the settings as they are.
    if (handle < 0) {
        return;
    }
    bool main_profile = std::strstr(file_name, "TABULIX.PRO") != nullptr;
    char line[PROFILE_LINE_MAX + 1];
    for (;;) {
        int16_t got = read_text_line(handle, line, PROFILE_LINE_MAX);
        // The first line this short, or starting with a control character, ends the reading; lines
        // behind it are not applied.
        if (got <= 1 || static_cast<unsigned char>(line[0]) < 32) {
            break;
        }
        apply_profile_line(line, main_profile);
    }
    // The last line read may have held a password.
    std::memset(line, 0, sizeof line);
    dos_close(handle);
}

void reset_profile() {
    // Settings kept outside this structure, such as case_find, fast_write and the screen colours,
    // are not reset here.
    profile = ProfileSettings{};
}
