#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

/*
    Byte helpers for the fixture builders and the tests that pin formats by hand. They are written
    apart from the product's own readers and writers, so that a fixture and a parser cannot share a
    mistake.
*/

using Bytes = std::vector<uint8_t>;

/** "50 54 43 46" or "505443 46" -> the bytes; white space between pairs is optional. */
Bytes hexBytes (const std::string& hex);

/** n zero bytes as hex pairs, to write long runs in hand-written byte strings. */
std::string zeroHex (size_t n);

/** The bytes as spaced upper-case hex pairs, for readable failure messages. */
std::string toHex (const Bytes& bytes);

juce::MemoryBlock toBlock (const Bytes& bytes);
Bytes toBytes (const juce::MemoryBlock& block);

void appendU8 (Bytes& out, uint32_t value);
void appendU16 (Bytes& out, uint32_t value);
void appendU32 (Bytes& out, uint32_t value);
void appendU64 (Bytes& out, uint64_t value);
void appendBytes (Bytes& out, const Bytes& bytes);

/** The text's bytes cut or zero-padded to exactly length bytes. */
void appendFixedText (Bytes& out, const std::string& text, size_t length);

/** A chunk: the four tag characters, the data size, the data. */
void appendChunk (Bytes& out, const std::string& tag, const Bytes& data);

/** The text's bytes followed by zero bytes up to the next multiple of 4 (none when it is one). */
Bytes paddedText (const std::string& text);

/** Packs values as consecutive bit fields, least significant bit first, one bit at a time. */
Bytes packBitsOneByOne (const std::vector<uint32_t>& values, const std::vector<int>& widths,
                        size_t recordSize);

/** Writes the bytes to the file, replacing it; false when that fails. */
bool writeBytesToFile (const juce::File& file, const Bytes& bytes);
