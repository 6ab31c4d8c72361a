// Dispatcher over the emulated DOS services; see dos_call.h.
#include "screen/dos_call.h"

#include "platform/pc.h"

namespace {

constexpr uint16_t DOS_INVALID_FUNCTION = 1;

// Function pointers and data pointers have the same size on every system this runs on;
// DS:DX carries both kinds, as on DOS.
void* handler_to_pointer(InterruptHandler handler) {
    return reinterpret_cast<void*>(handler);
}
InterruptHandler pointer_to_handler(void* pointer) {
    return reinterpret_cast<InterruptHandler>(pointer);
}

}  // namespace

int call_dos(uint16_t* ax, uint16_t* bx, uint16_t* cx, void** dsdx) {
    Registers regs;
    regs.ax = *ax;
    regs.bx = *bx;
    regs.cx = *cx;
    regs.ds_dx = *dsdx;
    uint8_t number = low_byte(regs.ax);
    switch (high_byte(regs.ax)) {
        case 0x25:
            set_interrupt_vector(number, pointer_to_handler(regs.ds_dx));
            break;
        case 0x30:
            regs.ax = 0x0005;  // version 5.0: major in AL, minor in AH
            regs.bx = 0;
            regs.cx = 0;
            break;
        case 0x35:
            regs.ds_dx = handler_to_pointer(get_interrupt_vector(number));
            regs.bx = 0;
            break;
        default:
            regs.ax = DOS_INVALID_FUNCTION;
            regs.carry = true;
            break;
    }
    *ax = regs.ax;
    *bx = regs.bx;
    *cx = regs.cx;
    *dsdx = regs.ds_dx;
    return regs.carry ? regs.ax : 0;
}
