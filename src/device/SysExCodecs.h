#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/*
    The two seven-bit forms in which wider data travels in SysEx data bytes, and the checksum of block
    transfers. Free functions without state; safe on any thread.

    Block packing: each group of up to seven bytes becomes a header byte holding their top bits (0x40 for
    the first byte of the group down to 0x01 for the seventh) followed by their low seven bits.
    Field encoding: numbers as 7-bit groups, least significant first, read back by the L7 readers of
    SysExMessage.
*/

/** Packs n bytes; returns the bytes written, n + ceil(n / 7). dst must have that much room. */
uint32_t encode8to7 (uint8_t* dst, const uint8_t* src, size_t n);

/** Unpacks a whole packed buffer; returns the bytes written: 7 per full group of eight, plus the last
    group's length minus its header. */
uint32_t decode7to8 (uint8_t* dst, const uint8_t* src, size_t encodedLength);

/** Unpacks exactly decodedLength bytes, reading only the packed bytes that needs. */
void decode7to8Sized (uint8_t* dst, const uint8_t* src, size_t decodedLength);

/** Reflected CRC-32 of polynomial 0x04C11DB7, preset 0xFFFFFFFF, without the final complement. */
uint32_t calculateCrc32 (const uint8_t* data, size_t n);

/** Appends v in five 7-bit groups, least significant first; the fifth holds bits 28 to 31. */
void appendUInt32As7Bit (std::vector<uint8_t>& out, uint32_t v);

/** As appendUInt32As7Bit, but the fifth group is (v >> 28) & 0x7F of the signed value, so a negative
    value carries its sign in bits 4 to 6 of it. */
void appendInt32As7Bit (std::vector<uint8_t>& out, int32_t v);

/** Appends the low 14 bits of v in two 7-bit groups, least significant first. */
void appendUInt14As7Bit (std::vector<uint8_t>& out, uint32_t v);
