#pragma once

#include "support/BmpBuilder.h"
#include "support/FixtureBytes.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

/**
    Writes an effect module file ("VFXF") from the layout of the format: the 0x88-byte header
    (generation and model masks, 64 model levels, version, effect id, two 11-byte names, colour,
    icon size), the embedded BMP icon, then the parameter chunk ("PRME" or "PRMJ", JSON), the
    description chunk ("TXE1" or "TXJ1", Shift-JIS) and "INFO" (flags, and the DSP load as a float
    at data offset 0x10). Each chunk can be left out or renamed, to make the files the module
    reader must refuse.
*/
class VfxFileBuilder
{
public:
    struct Parameter
    {
        std::string name, explanation;
        bool blackback = false, pedal = false;
    };

    VfxFileBuilder();

    VfxFileBuilder& effectId (uint32_t id);
    VfxFileBuilder& names (const std::string& name, const std::string& secondName);
    VfxFileBuilder& colour (uint8_t red, uint8_t green, uint8_t blue);
    VfxFileBuilder& generationMask (uint32_t mask);
    VfxFileBuilder& modelMask (uint64_t mask);
    VfxFileBuilder& modelLevel (int modelBit, uint8_t level);
    VfxFileBuilder& version (uint8_t v);
    VfxFileBuilder& icon (const Bytes& bmp);

    /** Parameters written as the JSON the module carries ({"Parameters": [...]}). */
    VfxFileBuilder& parameter (const Parameter& p);

    /** Replaces the parameter chunk's data by these bytes, JSON or not. */
    VfxFileBuilder& parameterJson (const std::string& bytes);

    /** Description bytes (Shift-JIS). */
    VfxFileBuilder& description (const std::string& shiftJisBytes);

    VfxFileBuilder& info (uint32_t flags, float dspLoad);

    /** Japanese chunks ("PRMJ", "TXJ1") instead of the English ones. */
    VfxFileBuilder& japanese (bool useJapaneseChunks = true);

    VfxFileBuilder& withoutTag();
    VfxFileBuilder& withoutParameters();
    VfxFileBuilder& withoutDescription();
    VfxFileBuilder& withoutInfo();

    /** Cuts the file to its first n bytes: too short for its header, its icon or a chunk. */
    VfxFileBuilder& truncateTo (size_t n);

    Bytes bytes() const;
    juce::MemoryBlock block() const { return toBlock (bytes()); }
    bool writeTo (const juce::File& file) const { return writeBytesToFile (file, bytes()); }

    /** The parameter JSON as written. */
    std::string parameterText() const;

    /** A 2 x 2 24-bit icon: red, green / blue, white. */
    static Bytes defaultIcon();

private:
    uint32_t id = 0x01000010;
    std::string name = "Comp", secondName = "COMP";
    uint8_t red = 0x10, green = 0x20, blue = 0x30;
    uint32_t generation = 2;
    uint64_t models = 1;
    std::array<uint8_t, 64> levels{};
    uint8_t versionByte = 1;
    Bytes iconBytes;
    std::vector<Parameter> parameters;
    std::optional<std::string> rawJson;
    std::string descriptionBytes = "A compressor.";
    uint32_t infoFlags = 0;
    float dsp = 0.25f;
    bool japaneseChunks = false;
    bool tag = true, withParameters = true, withDescription = true, withInfo = true;
    std::optional<size_t> truncated;
};
