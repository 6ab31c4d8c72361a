// The library's door to the DOS services (interrupt 0x21), for the few functions the library
// itself calls: 0x35 get and 0x25 set an interrupt vector (the keyboard trap), 0x30 the DOS
// version. Any other function fails with error 1 (invalid function).
//
// The far pointer DS:DX (and ES:BX for function 0x35) is carried in *dsdx; an interrupt
// handler travels in it as a plain pointer.
#pragma once

#include <cstdint>

// Loads AX, BX, CX and DS:DX from the pointed values, calls DOS and stores AX, BX, CX (and
// the pointer result of 0x35) back. Returns 0 when DOS reports success, else its error code.
int call_dos(uint16_t* ax, uint16_t* bx, uint16_t* cx, void** dsdx);
