// The keyboard trap; see key_trap.h for the model.
#include "screen/key_trap.h"

#include "platform/pc.h"
#include "screen/dos_call.h"

namespace {

struct TrapState {
    InterruptHandler previous = nullptr;  // interrupt 9 before install_key_trap
    bool installed = false;               // the trap is hooked
};
TrapState trap;

// Scan codes of the Ctrl keys trapped and the byte stored where the ASCII code goes.
struct TrappedKey {
    uint8_t scan_code;
    uint8_t replacement;
};
constexpr TrappedKey TRAPPED_KEYS[] = {
    {0x2E, 0xFF},        // C
    {SCAN_BREAK, 0xFF},  // Scroll Lock (Break)
    {0x48, 0xFF},        // Up
    {0x50, 0xFF},        // Down
    {0x4C, 0xFF},        // keypad 5
    {0x19, 0xFF},        // P
    {0x1F, 0xFF},        // S
    {0x03, 0xFF},        // 2
    {0x34, 0xFA},        // .
    {0x39, 0xFE},        // Space
    {0x52, 0xFF},        // Ins
};

// Shift, Ctrl, Alt (BDA_SHIFT_FLAGS) and the held-down flags of the lock keys and Ins
// (BDA_HELD_KEYS), read as one word.
constexpr uint16_t HELD_KEYS_MASK = 0xF00F;

bool trap_key() {
    if ((bda_peek(BDA_SHIFT_FLAGS) & (SHIFT_CTRL | SHIFT_ALT)) == 0) {
        return false;
    }
    if ((bda_peek_word(BDA_SHIFT_FLAGS) & HELD_KEYS_MASK) != SHIFT_CTRL) {
        return false;
    }
    uint8_t scan_code = port_in(0x60);
    for (const TrappedKey& key : TRAPPED_KEYS) {
        if (key.scan_code == scan_code) {
            key_ring_store(make_word(scan_code, key.replacement));  // a full ring drops it
            return true;
        }
    }
    return false;
}

void trap_handler() {
    if (!trap_key()) {
        if (trap.previous != nullptr) {
            call_interrupt_handler(trap.previous);
        }
        return;
    }
    // Acknowledge the keyboard controller and the interrupt controller ourselves, as the
    // BIOS handler that would have done it is not called.
    uint8_t control = port_in(0x61);
    port_out(0x61, static_cast<uint8_t>(control | 0x80));
    port_out(0x61, control);
    port_out(0x20, 0x20);
}

}  // namespace

void install_key_trap() {
    if (trap.installed) {
        return;
    }
    uint16_t ax = 0x3509;
    uint16_t bx = 0;
    uint16_t cx = 0;
    void* vector = nullptr;
    call_dos(&ax, &bx, &cx, &vector);
    trap.previous = reinterpret_cast<InterruptHandler>(vector);
    ax = 0x2509;
    vector = reinterpret_cast<void*>(&trap_handler);
    call_dos(&ax, &bx, &cx, &vector);
    trap.installed = true;
}

void remove_key_trap() {
    if (!trap.installed) {
        return;
    }
    uint16_t ax = 0x2509;
    uint16_t bx = 0;
    uint16_t cx = 0;
    void* vector = reinterpret_cast<void*>(trap.previous);
    call_dos(&ax, &bx, &cx, &vector);
    trap.installed = false;
}

bool key_trap_installed() {
    return trap.installed;
}

void reset_key_trap() {
    trap = TrapState{};
}
