#include "input/smart_keys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "input/keys.h"
#include "platform/keymap.h"
#include "platform/pc.h"
#include "tests/input/ui_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string scratch(const char* name) {
    std::string base = scratch_path(name);
    std::remove((base + ".key").c_str());
    return base;
}

// The tail of a saved key file: an empty slot is written as two quotes and CR LF, so from = 1
// gives the lines for all slots but the first.
std::string empty_slots(int from) {
    std::string lines;
    for (int i = from; i < SMART_KEY_SLOTS; ++i)
        lines += "\"\"\r\n";
    return lines;
}

TEST(Memorize, RecordsTitlesSavesAndPlaysBack) {
    std::string base = scratch("memo");
    // Alt-Y, Enter starts; a b c Enter are recorded; Alt-Y, Alt-1 and a title store them.
    start_ui("[277][13]abc[13][277][376]a(b)[13][376]");
    load_key_file(base.c_str());
    EXPECT_EQ(key_file_name, base);
    EXPECT_EQ(read_keys(4), (std::vector<int>{'a', 'b', 'c', KEY_ENTER}));
    // Each recorded key sounds 220 Hz for a tick.
    ASSERT_EQ(tone_count(), 4);
    EXPECT_EQ(tone_at(0).frequency, 220);
    // The second Alt-Y and its dialogue deliver nothing to the caller; these four keys come from
    // the final Alt-1, which plays slot 0 back.
    EXPECT_EQ(read_keys(4), (std::vector<int>{'a', 'b', 'c', KEY_ENTER}));
    // Parentheses mark off the title, so the typed a(b) is stored without its own.
    EXPECT_STREQ(smart_keys[0], "(a b)abc[13]");
    EXPECT_EQ(read_file(base + ".key"), "\"(a b)abc[13]\"\r\n" + empty_slots(1));
    EXPECT_EQ(memorizing(), 0);
}

TEST(Memorize, HardCancelEndsTheDialogueInsideTheEditor) {
    // Alt-Y inside the calculator's editor stops memorizing: the slot list, and after
    // Alt-1 the title, each meet the end of the keys, where every key is the hard cancel.
    for (const char* keys : {"[277][13]ab[277]", "[277][13]ab[277][376]"}) {
        std::string base = scratch("editor");
        start_ui(keys);
        load_key_file(base.c_str());
        editor_active = 1;
        EXPECT_EQ(read_keys(2), (std::vector<int>{'a', 'b'})) << keys;
        // This read takes the second Alt-Y and runs the dialogue until the exhausted script
        // cancels it. Recording must then be over, with editor_active as it was before.
        read_key();
        EXPECT_EQ(memorizing(), 0) << keys;
        EXPECT_EQ(editor_active, 1) << keys;
    }
}

TEST(Memorize, IgnoredWithoutAKeyFileAndEscAtTheListDropsTheRecording) {
    // No key file is loaded at this point, so Alt-Y starts nothing and x is the first key
    // delivered.
    start_ui("[277]x");
    EXPECT_EQ(read_keys(1), std::vector<int>{'x'});
    EXPECT_EQ(memorizing(), 0);

    std::string base = scratch("memo_esc");
    start_ui("[277][13]q[277]z}[27]w");
    load_key_file(base.c_str());
    EXPECT_EQ(read_keys(2), (std::vector<int>{'q', 'w'}));
    // Character keys at the slot list ('}' too, although 256 - 125 is the code of
    // Alt-equals) are refused with a beep each; Esc leaves without storing.
    ASSERT_GE(tone_count(), 2);
    // The refusals of z and } are the last two tones; the recorded q sounded earlier.
    for (int i = tone_count() - 2; i < tone_count(); ++i) {
        EXPECT_EQ(tone_at(i).frequency, 600);
        EXPECT_EQ(tone_at(i).ticks, 2);
    }
    for (char* slot : smart_keys)
        EXPECT_EQ(slot, nullptr);
    EXPECT_FALSE(std::ifstream(base + ".key").good());
}

TEST(Memorize, RecordingWithoutRoomForATitleStillAsksWithAnEmptyField) {
    std::string base = scratch("memo_notitle");
    // 315 recorded keys leave no room for a title: the title box comes up all the same, a
    // typed character only beeps, and Enter stores the recording as it is.
    std::string keys = "[277][13]" + std::string(315, 'k') + "[277][376]x[13]w";
    start_ui(keys.c_str());
    load_key_file(base.c_str());
    // The 315 recorded keys and the final w; the dialogue keeps Alt-Y, Alt-1, x and Enter for
    // itself.
    std::vector<int> delivered = read_keys(316);
    EXPECT_EQ(delivered.back(), 'w');
    EXPECT_EQ(tone_at(tone_count() - 1).frequency, 600);
    EXPECT_EQ(tone_at(tone_count() - 1).ticks, 2);
    EXPECT_EQ(help_topic, 64);
    ASSERT_NE(smart_keys[0], nullptr);
    EXPECT_EQ(std::string(smart_keys[0]), std::string(315, 'k'));
    // The box has closed by now, so it is looked for in the snapshots, which were taken before
    // each key.
    bool asked = false;
    for (const auto& screen : snapshot_screens())
        for (const std::string& row : screen)
            asked = asked || row.find("Smart key title:") != std::string::npos;
    EXPECT_TRUE(asked);
}

TEST(Memorize, FullRecordingRefusesTheKeyWithANote) {
    std::string base = scratch("memo_full");
    // 318 keys fill the recording, which makes x the first one refused. The refusal has its own
    // lower and longer tone, unlike the 220 Hz of a recorded key.
    std::string keys = "[277][13]" + std::string(318, 'k') + "x";
    start_ui(keys.c_str());
    load_key_file(base.c_str());
    read_keys(319);
    EXPECT_EQ(current_key, 'x');  // still delivered
    EXPECT_EQ(tone_at(tone_count() - 1).frequency, 100);
    EXPECT_EQ(tone_at(tone_count() - 1).ticks, 8);
}

// Ctrl-Up and Ctrl-Down (201 and 200 from the keyboard trap) are written as numbers, as
// every key that is no character typed, and play back as the keys they were read as.
TEST(Memorize, CtrlUpAndCtrlDownAreWrittenAsNumbers) {
    std::string base = scratch("memo_ctrl_up");
    start_ui("[277][13][397]z[401]z[371][277][376]K[13][376]");
    load_key_file(base.c_str());
    const std::vector<int> typed = {201, 'z', 200, 'z', KEY_CTRL_LEFT};
    EXPECT_EQ(read_keys(5), typed);
    EXPECT_EQ(read_keys(5), typed);
    EXPECT_STREQ(smart_keys[0], "(K)[201]z[200]z[371]");
    EXPECT_EQ(read_file(base + ".key"), "\"(K)[201]z[200]z[371]\"\r\n" + empty_slots(1));
}

// Characters the notation reads as more than themselves ("[" with a number, "^" with a slot
// or a pause, a first "(" where a title stands) are written as numbers, so a recording
// without title plays back what was typed.
TEST(Memorize, NotationCharactersPlayBackAsTyped) {
    std::string base = scratch("memo_notation");
    const std::string keys = "(1+2)^3[13]^k";
    // The headless input types "[" as "[91]".
    start_ui("[277][13](1+2)^3[91]13]^k[277][376][13][376]");
    load_key_file(base.c_str());
    store_smart_key(2, "x");
    const std::vector<int> typed(keys.begin(), keys.end());
    EXPECT_EQ(read_keys(static_cast<int>(keys.size())), typed);
    EXPECT_EQ(read_keys(static_cast<int>(keys.size())), typed);
    EXPECT_STREQ(smart_keys[0], "[40]1+2)[94]3[91]13][94]k");
    EXPECT_EQ(entry_pause, 0);
}

// The notation of the headless input for a key code.
std::string notation_of(int code) {
    return "[" + std::to_string(code > 0 ? code : 256 - code) + "]";
}

// Every key of the keyboard, memorized alone at a prompt and in the editor: it is written as
// a character only when the key typed that character, else as a number; and the recording
// plays back what the key gave when typed. Not compared: the smart keys (their codes play
// back as keys and start nothing, by design) and the editor's 2056 and 6939, for which the
// notation has no number.
TEST(Memorize, EveryKeyPlaysBackAsItWasTyped) {
    const std::string base = scratch("memo_every_key");
    std::vector<int> codes;
    for (int code = -255; code <= 255; ++code)
        codes.push_back(code);
    for (int c = 1; c <= 26; ++c)  // Ctrl with a letter (Ctrl-H, Ctrl-I, Ctrl-M among them)
        codes.push_back(-(EDITOR_CONTROL_BASE + c));
    for (const int editor : {0, 1}) {
        for (const int code : codes) {
            KeyPress press{};
            if (code == KEY_ALT_Y || !key_press_for_code(code, press))
                continue;
            const std::string what = notation_of(code) + (editor ? " in the editor" : "");
            start_ui((notation_of(code) + "x").c_str());
            editor_active = editor;
            read_key();
            const KeyCode live = current_key;

            start_ui(("[277][13]" + notation_of(code) + "[277][376][13]").c_str());
            load_key_file(base.c_str());
            editor_active = editor;
            const KeyCode read = fetch_key();
            fetch_key();
            ASSERT_NE(smart_keys[0], nullptr) << what;
            const std::string text = smart_keys[0];
            ASSERT_FALSE(text.empty()) << what;
            if (text.size() == 1) {
                EXPECT_EQ(static_cast<uint8_t>(text[0]), low_byte(press.word)) << what;
                EXPECT_EQ(static_cast<uint8_t>(text[0]), read) << what;
            } else {
                size_t digits = 0;
                const int n = text[0] == '[' ? std::stoi(text.substr(1), &digits) : 0;
                EXPECT_EQ(text, "[" + std::to_string(n) + "]") << what << ": " << text;
            }
            const bool smart = (read <= KEY_ALT_1 && read >= KEY_ALT_EQUALS) ||
                               (read <= KEY_ALT_F1 && read >= KEY_ALT_F10);
            if (smart || read == KEY_EDITOR_CTRL_H || read == KEY_EDITOR_ESC_CHAR)
                continue;
            start_ui("x");
            std::snprintf(playback_text, PLAYBACK_SIZE, "%s", text.c_str());
            editor_active = editor;
            read_key();
            EXPECT_EQ(current_key, live) << what << ": " << text;
        }
    }
}

TEST(KeyFile, LenientReading) {
    // Lines may end in CR LF, LF or CR. The first line of the first case is skipped for its TBX,
    // not for lacking quotes: plain, which has none either, fills slot 0. A single quote is kept
    // as text.
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> slots;  // slots 0.. after loading over "old"
    } cases[] = {
        {"a TBX first line is skipped", "TBX keys\r\n\"one\"\r\n", {"one", "old", "old"}},
        {"three lines change three slots", "\"1\"\n\"2\"\r\"3\"\n\r", {"1", "2", "3", "old"}},
        {"unquoted lines stay, two quotes give empty",
         "plain\r\n\"\"\r\n\"x",
         {"plain", "", "\"x"}},
        {"an empty line ends the file", "\"a\"\r\n\r\n\"b\"\r\n", {"a", "old"}},
    };
    for (const Case& c : cases) {
        std::string base = scratch("lenient");
        std::ofstream(base + ".key", std::ios::binary) << c.file;
        start_ui("");
        // With every slot set to old first, a slot the file does not reach can be told from one it
        // changes.
        for (int i = 0; i < SMART_KEY_SLOTS; ++i)
            store_smart_key(i, "old");
        load_key_file(base.c_str());
        for (size_t i = 0; i < c.slots.size(); ++i) {
            EXPECT_STREQ(smart_keys[i], c.slots[i].c_str()) << c.name << " slot " << i;
        }
    }
}

TEST(KeyFile, NameDropsOnlyTheLastExtension) {
    start_ui("");
    // The dot in DATA.OLD comes before the last backslash and belongs to a directory, so nothing
    // is cut here; .key below is a true extension and goes.
    load_key_file("C:\\DATA.OLD\\MACROS");
    EXPECT_STREQ(key_file_name, "C:\\DATA.OLD\\MACROS");
    set_key_file_name("c:\\keys\\mine.key");
    EXPECT_STREQ(key_file_name, "c:\\keys\\mine");
}

TEST(KeyFile, ANameTooLongToKeepWholeIsNotKeptCutShort) {
    // Saving under a cut name would write another file.
    const std::string longest(KEY_FILE_NAME_MAX, 'k');
    set_key_file_name((longest + ".key").c_str());
    EXPECT_EQ(std::string(key_file_name), longest);
    set_key_file_name((longest + "k.key").c_str());
    EXPECT_STREQ(key_file_name, "");
}

TEST(KeyFile, FailedSaveLeavesTheOldFileAndTheSlots) {
    std::string base = scratch("keep");
    std::ofstream(base + ".key", std::ios::binary) << "\"precious\"\r\n";
    mkdir((base + ".$ky").c_str(), 0700);  // the temporary file cannot be created
    // The Enter answers the error message. The snapshot taken before that key is the last one,
    // which is why screens.back() is searched below.
    start_ui("[13]");
    store_smart_key(0, "new text");
    save_key_file(base.c_str());
    rmdir((base + ".$ky").c_str());
    EXPECT_EQ(read_file(base + ".key"), "\"precious\"\r\n");
    EXPECT_STREQ(smart_keys[0], "new text");
    auto screens = snapshot_screens();
    ASSERT_FALSE(screens.empty());
    bool shown_error = false;
    for (const std::string& row : screens.back()) {
        if (row.find("Error writing on KEY file") != std::string::npos)
            shown_error = true;
    }
    EXPECT_TRUE(shown_error);
}

using KeyFileList = ScratchDir;

// Alt-M lists the key files by name alone, and the typed name loads its file.
TEST_F(KeyFileList, ShowsNamesWithoutExtensionAndLoadsTheTypedOne) {
    write_file("OLD.KEY", "\"from old\"\r\n");
    start_ui("[306]OLD[13]");
    set_key_file_directory(dos("").c_str());
    // One call is enough: the dialogue opened by Alt-M takes O, L, D and Enter, and the file is
    // loaded before read_key returns.
    read_keys(1);
    const std::vector<std::vector<std::string>> screens = snapshot_screens();
    ASSERT_GE(screens.size(), 2u);
    // The first screen was written before Alt-M was taken, so the list first appears in the
    // second.
    EXPECT_EQ(screens[1][1], "    OLD");
    EXPECT_STREQ(smart_keys[0], "from old");
}

TEST(KeyFile, SaveNeverWritesThroughALinkAtTheTemporaryName) {
    std::string base = scratch("linked");
    std::string victim = scratch_path("key_victim");
    std::ofstream(victim, std::ios::binary) << "precious";
    std::remove((base + ".$ky").c_str());
    ASSERT_EQ(symlink(victim.c_str(), (base + ".$ky").c_str()), 0);
    start_ui("");
    store_smart_key(0, "abc");
    save_key_file(base.c_str());
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_EQ(read_file(base + ".key"), "\"abc\"\r\n" + empty_slots(1));
    struct stat st;
    EXPECT_NE(lstat((base + ".$ky").c_str(), &st), 0);
    std::remove(victim.c_str());
}

}  // namespace
