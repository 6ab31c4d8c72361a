/*
 * Checks how option lines such as "/FG,14/BG,1" become settings. find_option picks one option's
 * text and number out of a line, apply_profile_line stores a line's options in program-wide
 * variables such as profile, screen_attrs and playback_text, and read_profile does the same for
 * the lines of a file. Those variables outlive a test, so the fixture resets them first; within a
 * test, later calls build on what earlier ones left behind.
 */
#include "repair/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calc/evaluator.h"
#include "input/dos_command.h"
#include "input/keys.h"
#include "input/library.h"
#include "input/smart_keys.h"
#include "platform/dos_files.h"
#include "screen/video.h"
#include "tests/support/scratch_dir.h"

namespace {

class Profile : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        reset_profile();
        reset_library();
        reset_evaluator();
        // The defaults give fg2 the value 7, which the reading test uses to show that a line was
        // not read.
        screen_attrs = ScreenAttrs{};
        screen_attrs.fg = 15;
        video_state = VideoState{};
    }
};

TEST_F(Profile, FindOptionTakesTheFirstAppearanceFollowedByAComma) {
    struct Case {
        const char* line;
        const char* keyword;
        bool found;
        const char* value;
        int number;
    };
    // A value runs to the next slash and loses its leading blanks and one closing comma, so ", 60
    // ,,/" gives "60 ,". A keyword matches as written or wholly in lower case, not mixed. The
    // number is 16 bits wide: 70000 wraps to 4464.
    const Case cases[] = {
        {"/FG,14/BG,1,/", "/FG", true, "14", 14},
        {"/fg,14,/", "/FG", true, "14", 14},
        {"/Fg,14,/", "/FG", false, "", 0},
        {"/FG2,3/FG,14,/", "/FG", false, "", 0},
        {"/FG2,3/FG,14,/", "/FG2", true, "3", 3},
        {"/AUTOSKIP,/", "/AUTOSKIP", true, "", 0},
        {"/AUTOSKIP/EXPERT,,/", "/AUTOSKIP", false, "", 0},
        {"/AUTOSKIP/EXPERT,,/", "/EXPERT", true, "", 0},
        {"/PAGELEN, 60 ,,/", "/PAGELEN", true, "60 ,", 60},
        {"/BG,-3x,/", "/BG", true, "-3x", -3},
        {"/IXBUFSIZE,70000,/", "/IXBUFSIZE", true, "70000", 70000 - 65536},
    };
    for (const Case& c : cases) {
        char value[PROFILE_LINE_MAX + 1] = "";
        int16_t number = 0;
        ASSERT_EQ(find_option(c.line, c.keyword, value, &number), c.found) << c.line;
        if (c.found) {
            EXPECT_STREQ(value, c.value) << c.line;
            EXPECT_EQ(number, c.number) << c.line;
        }
    }
}

TEST_F(Profile, LinesChangeTheirSettings) {
    apply_profile_line("/FG,14/BG,1", true);
    EXPECT_EQ(screen_attrs.fg, 14);
    EXPECT_EQ(screen_attrs.bg, 1);
    apply_profile_line("/FG2,3/FG,12", true);
    EXPECT_EQ(screen_attrs.fg2, 3);
    EXPECT_EQ(screen_attrs.fg, 14) << "/FG hidden behind /FG2 in that line";
    apply_profile_line("/PRPORT,COM1", true);
    EXPECT_STREQ(profile.printer_port, "COM1");
    // The port name is cut to five characters. The last option of a line, here /CASEFIND, counts
    // without a comma.
    apply_profile_line("/PRPORT,PRINTER2/FASTVIEW/FASTWRITE,/NOTRAP,/CASEFIND", true);
    EXPECT_STREQ(profile.printer_port, "PRINT");
    EXPECT_EQ(video_state.snow_wait, 1) << "/FASTVIEW without its comma inside a line";
    EXPECT_EQ(fast_write, 1);
    EXPECT_EQ(profile.trap_errors, 0);
    EXPECT_EQ(case_find, 1);
    apply_profile_line("/KEYIN,[13]abc/LBL,Label text/AUTOSKIP", true);
    EXPECT_STREQ(playback_text, "[13]abc");
    EXPECT_STREQ(profile.label, "Label text");
    EXPECT_EQ(profile.auto_skip, 1);
}

TEST_F(Profile, PasswordsAreThreeCharactersInUpperCase) {
    apply_profile_line("/USEPW,secret/SYSPW,ab", true);
    EXPECT_STREQ(profile.use.text, "SEC");
    EXPECT_EQ(profile.use.no_password, 0);
    EXPECT_EQ(profile.add.no_password, 1);
    EXPECT_STREQ(profile.system.text, "AB");
    EXPECT_EQ(memorize_allowed, 0);
    // The scrambled form: the mark, then each character shifted by its position's amount.
    std::string line = "/ADDPW,\xFE";
    // Lower case on purpose: the expected "KEY" shows that unscrambled text is put in upper case
    // too.
    const char plain[] = "key";
    for (int i = 0; i < PASSWORD_LENGTH; ++i) {
        line += static_cast<char>(plain[i] + PASSWORD_SHIFTS[i]);
    }
    apply_profile_line(line.c_str(), true);
    EXPECT_STREQ(profile.add.text, "KEY");
    EXPECT_EQ(profile.add.no_password, 0);
}

TEST_F(Profile, DialoguePresetsOnlyFromTheMainProfile) {
    // The second argument tells whether the line comes from the main profile. With false the
    // presets are ignored; with true the drive gains its colon and the file name is cut to eight
    // characters.
    apply_profile_line("/DRIVE,d/PATH,\\DATA/FILE,CLIENTS123", false);
    EXPECT_STREQ(profile.drive, "");
    EXPECT_EQ(profile.path_given, 0);
    apply_profile_line("/DRIVE,d/PATH,\\DATA/FILE,CLIENTS123", true);
    EXPECT_STREQ(profile.drive, "d:");
    EXPECT_STREQ(profile.path, "\\DATA");
    EXPECT_STREQ(profile.file, "CLIENTS1");
}

TEST_F(Profile, ReadingStopsAtAnEmptyLine) {
    write_file("TABULIX.PRO", "/FG,3\r\n/BG,4\r\n\r\n/FG2,5\r\n");
    read_profile("TABULIX.PRO");
    EXPECT_EQ(screen_attrs.fg, 3);
    EXPECT_EQ(screen_attrs.bg, 4);
    EXPECT_EQ(screen_attrs.fg2, 7);
    // Nothing is reset between the two reads, so fg still holds the 3 of the first file.
    write_file("TABULIX.PRO", "\n/FG,9\n");
    read_profile("TABULIX.PRO");
    EXPECT_EQ(screen_attrs.fg, 3) << "a first line that is empty ends the reading";
    read_profile("MISSING.PRO");  // passed over in silence
}

}  // namespace
