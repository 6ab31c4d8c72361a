/*
 * Checks the keyboard interrupt handler that catches certain Ctrl keys before the BIOS does and
 * puts words of its own into the BIOS key ring. Tests install the trap, feed scan codes through
 * keyboard_event and compare what drain_ring takes out. The word passed to keyboard_event is what
 * the BIOS would store, so the ring's contents show which of the two handlers dealt with the key.
 */
#include "screen/key_trap.h"

#include <vector>

#include "platform/cancel.h"
#include "tests/screen/screen_fixture.h"

namespace {

// Everything in the BIOS ring, oldest first, taken out.
std::vector<uint16_t> drain_ring() {
    std::vector<uint16_t> words;
    for (;;) {
        // Function 1 in the high byte only looks, and 0xFFFF reports an empty ring. Looking first
        // matters because function 0 waits for a key. A word of 0 is a real entry, which
        // Ctrl+Break leaves.
        uint16_t io = 0x0100;
        key_service(&io);
        if (io == 0xFFFF) {
            return words;
        }
        io = 0x0000;
        key_service(&io);
        words.push_back(io);
    }
}

class KeyTrapTest : public ScreenTest {};

TEST_F(KeyTrapTest, TrapsTheElevenCtrlKeysIntoTheirWords) {
    // Pairs of scan code and expected word. The high byte repeats the scan code; the low byte is
    // 0xFF except for 0x34 (0xFA) and 0x39 (0xFE).
    const uint16_t trapped[][2] = {
        {0x2E, 0x2EFF}, {0x46, 0x46FF}, {0x48, 0x48FF}, {0x50, 0x50FF},
        {0x4C, 0x4CFF}, {0x19, 0x19FF}, {0x1F, 0x1FFF}, {0x03, 0x03FF},
        {0x34, 0x34FA}, {0x39, 0x39FE}, {0x52, 0x52FF},
    };
    install_key_trap();
    for (const auto& key : trapped) {
        uint8_t scan = static_cast<uint8_t>(key[0]);
        // The BIOS word 0x0001 would turn up in the ring if the key were passed on as well. The
        // release, with bit 7 set, must add nothing.
        keyboard_event(scan, 0x0001, SHIFT_CTRL);
        keyboard_event(scan | 0x80, 0, SHIFT_CTRL);
        EXPECT_EQ(drain_ring(), std::vector<uint16_t>{key[1]}) << std::hex << key[0];
    }
    EXPECT_FALSE(cancel_requested()) << "Ctrl+Break never reached the BIOS";
}

TEST_F(KeyTrapTest, OnlyCtrlAloneIsTrapped) {
    struct Case {
        const char* what;
        uint8_t scan;
        uint16_t bios_word;
        uint8_t shift;      // 0040:0017
        uint8_t held_keys;  // 0040:0018
        std::vector<uint16_t> ring;
    };
    // Bit 0x40 counts differently in the two shift bytes: Caps Lock switched on is ignored, Caps
    // Lock held down stops the trapping. The release codes are 0x2E and 0x39 with bit 7 set.
    const Case cases[] = {
        {"Ctrl+C", 0x2E, 0x2E03, SHIFT_CTRL, 0, {0x2EFF}},
        {"Ctrl+C with Caps Lock on", 0x2E, 0x2E03, SHIFT_CTRL | 0x40, 0, {0x2EFF}},
        {"Ctrl+Shift+C", 0x2E, 0x2E03, SHIFT_CTRL | SHIFT_LEFT, 0, {0x2E03}},
        {"Ctrl+Alt+C", 0x2E, 0x0000, SHIFT_CTRL | SHIFT_ALT, 0, {}},
        {"Alt+C", 0x2E, 0x2E00, SHIFT_ALT, 0, {0x2E00}},
        {"Ctrl+C with Caps Lock held", 0x2E, 0x2E03, SHIFT_CTRL, 0x40, {0x2E03}},
        {"Ctrl+A", 0x1E, 0x1E01, SHIFT_CTRL, 0, {0x1E01}},
        {"plain c", 0x2E, 0x2E63, 0, 0, {0x2E63}},
        {"release of C under Ctrl", 0xAE, 0, SHIFT_CTRL, 0, {}},
        {"release of Space under Ctrl", 0xB9, 0, SHIFT_CTRL, 0, {}},
    };
    install_key_trap();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // keyboard_event sets only the first shift byte, so the second is poked beforehand for
        // every case.
        bda_poke(BDA_HELD_KEYS, c.held_keys);
        keyboard_event(c.scan, c.bios_word, c.shift);
        EXPECT_EQ(drain_ring(), c.ring);
    }
}

TEST_F(KeyTrapTest, WithoutTheTrapTheBiosSeesCtrlKeys) {
    install_key_trap();
    remove_key_trap();
    keyboard_event(0x2E, 0x2E03, SHIFT_CTRL);
    EXPECT_EQ(drain_ring(), std::vector<uint16_t>{0x2E03});
    keyboard_event(SCAN_BREAK, 0, SHIFT_CTRL);
    EXPECT_TRUE(cancel_requested()) << "Ctrl+Break breaks when no key is awaited";
    EXPECT_EQ(drain_ring(), std::vector<uint16_t>{0x0000});
    clear_cancel_request();
}

TEST_F(KeyTrapTest, FullBufferDropsTheTrappedKey) {
    install_key_trap();
    // The BIOS ring has 16 slots and keeps one free, so 15 words fill it.
    for (int i = 0; i < 15; i++) {
        keyboard_event(0x1E, 0x1E61, 0);
    }
    // A BIOS word of 0 stores nothing, so a word for this key could come only from the trap.
    keyboard_event(0x2E, 0, SHIFT_CTRL);
    std::vector<uint16_t> words = drain_ring();
    EXPECT_EQ(words, std::vector<uint16_t>(15, 0x1E61));
    keyboard_event(0x2E, 0, SHIFT_CTRL);
    EXPECT_EQ(drain_ring(), std::vector<uint16_t>{0x2EFF}) << "room again once read";
}

TEST_F(KeyTrapTest, RemovePutsThePreviousVectorBackAndRepeatsAreHarmless) {
    InterruptHandler bios = get_interrupt_vector(9);
    // Removing a trap that was never installed must leave the vector alone.
    remove_key_trap();
    EXPECT_EQ(get_interrupt_vector(9), bios);
    install_key_trap();
    EXPECT_TRUE(key_trap_installed());
    EXPECT_NE(get_interrupt_vector(9), bios);
    install_key_trap();  // a second install must not chain the trap to itself
    remove_key_trap();
    EXPECT_FALSE(key_trap_installed());
    EXPECT_EQ(get_interrupt_vector(9), bios);
    keyboard_event(0x1E, 0x1E61, 0);
    EXPECT_EQ(drain_ring(), std::vector<uint16_t>{0x1E61});
}

TEST_F(KeyTrapTest, TrappedKeyAcknowledgesWithoutTouchingTheSpeaker) {
    install_key_trap();
    keyboard_event(0x2E, 0, SHIFT_CTRL);
    // Bit 7 of port 0x61 is the keyboard acknowledge strobe, which must be back at 0; bits 0 and 1
    // drive the speaker.
    EXPECT_EQ(port_in(0x61) & 0x83, 0);
    EXPECT_EQ(tone_count(), 0);
    drain_ring();
}

}  // namespace
