// The checksum of the journal (mend/journal.h): CRC-32C (the Castagnoli polynomial,
// reflected, all ones in and out), as storage formats use it. Sums run on: the sum of a
// followed by b is crc32c(crc32c(0, a), b), so a sum can be taken piece by piece; 0 is the
// sum of nothing.
//
// On processors with the CRC-32C instruction (x86-64 with SSE 4.2) it runs eight bytes per
// instruction; elsewhere a portable table eight bytes at a time. Both give the same sums, so
// a journal is read on any machine.
#pragma once

#include <cstddef>
#include <cstdint>

// The sum of crc's bytes followed by length more bytes.
uint32_t crc32c(uint32_t crc, const void* bytes, size_t length);
// The same without the instruction (for the tests, which compare both).
uint32_t crc32c_portable(uint32_t crc, const void* bytes, size_t length);
