/*
 * Setters only store what they are given and return the builder for chaining; the bytes are laid
 * out in one pass when bytes() is called. No value is checked against the format, so sound and
 * broken parts can be combined freely. Since bytes() is const and starts from the stored state,
 * one builder can be written, changed and written again to get variants of a file. The parameter
 * chunk takes its data from parameterText(), and the icon is defaultIcon() until another is set.
 */
#include "support/VfxFileBuilder.h"

#include <cstring>

namespace
{
// Escapes just the quote and the backslash, so a"b becomes "a\"b". Other bytes are copied as they
// are: UTF-8 passes through, and text with control characters has to go in ready-made through
// parameterJson().
std::string jsonQuoted (const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}
} // namespace

VfxFileBuilder::VfxFileBuilder()
    : iconBytes (defaultIcon())
{
}

VfxFileBuilder& VfxFileBuilder::effectId (uint32_t v)
{
    id = v;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::names (const std::string& n, const std::string& second)
{
    name = n;
    secondName = second;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::colour (uint8_t r, uint8_t g, uint8_t b)
{
    red = r;
    green = g;
    blue = b;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::generationMask (uint32_t mask)
{
    generation = mask;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::modelMask (uint64_t mask)
{
    models = mask;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::modelLevel (int modelBit, uint8_t level)
{
    // at() throws std::out_of_range for a bit outside 0 to 63; a negative bit becomes a huge index
    // in the cast and throws too.
    levels.at ((size_t) modelBit) = level;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::version (uint8_t v)
{
    versionByte = v;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::icon (const Bytes& bmp)
{
    iconBytes = bmp;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::parameter (const Parameter& p)
{
    parameters.push_back (p);
    return *this;
}

VfxFileBuilder& VfxFileBuilder::parameterJson (const std::string& bytes)
{
    rawJson = bytes;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::description (const std::string& shiftJisBytes)
{
    descriptionBytes = shiftJisBytes;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::info (uint32_t flags, float dspLoad)
{
    infoFlags = flags;
    dsp = dspLoad;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::japanese (bool useJapaneseChunks)
{
    japaneseChunks = useJapaneseChunks;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::withoutTag()
{
    tag = false;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::withoutParameters()
{
    withParameters = false;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::withoutDescription()
{
    withDescription = false;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::withoutInfo()
{
    withInfo = false;
    return *this;
}

VfxFileBuilder& VfxFileBuilder::truncateTo (size_t n)
{
    truncated = n;
    return *this;
}

std::string VfxFileBuilder::parameterText() const
{
    // Tests whether raw bytes were set, not whether they hold anything: parameterJson ("") gives
    // empty chunk data rather than the generated JSON.
    if (rawJson)
        return *rawJson;

    std::string json = "{\"Parameters\":[";
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& p = parameters[i];
        if (i > 0)
            json += ",";
        json += "{\"name\":" + jsonQuoted (p.name) + ",\"explanation\":" + jsonQuoted (p.explanation) +
                ",\"blackback\":" + (p.blackback ? "true" : "false") +
                ",\"pedal\":" + (p.pedal ? "true" : "false") + "}";
    }
    return json + "]}";
}

Bytes VfxFileBuilder::defaultIcon()
{
    return BmpBuilder (2, 2)
        .pixels (
            [] (int x, int y)
            {
                const BmpBuilder::Rgba colours[2][2] = { { { 255, 0, 0, 255 }, { 0, 255, 0, 255 } },
                                                         { { 0, 0, 255, 255 }, { 255, 255, 255, 255 } } };
                return colours[y][x];
            })
        .bytes();
}

Bytes VfxFileBuilder::bytes() const
{
    Bytes out;
    // The wrong tag is as long as the right one, so later offsets stay put and the tag is the only
    // thing amiss.
    appendFixedText (out, tag ? "VFXF" : "XXXX", 4);
    appendU32 (out, 0);
    appendU32 (out, 0);
    appendU32 (out, generation);
    appendU64 (out, models);
    out.insert (out.end(), levels.begin(), levels.end());
    appendU8 (out, versionByte);
    // Pads the version byte at 0x58 to eight bytes, which puts the effect id at 0x60.
    out.insert (out.end(), 7, 0);
    appendU32 (out, id);
    appendFixedText (out, name, 11);
    appendFixedText (out, secondName, 11);
    out.insert (out.end(), { red, green, blue });
    // Colour and padding run from 0x7A to 0x83, so the icon size lands at 0x84 and the icon at
    // 0x88.
    out.insert (out.end(), 7, 0);
    appendU32 (out, (uint32_t) iconBytes.size());
    appendBytes (out, iconBytes);

    if (withParameters)
    {
        const std::string json = parameterText();
        appendChunk (out, japaneseChunks ? "PRMJ" : "PRME", Bytes (json.begin(), json.end()));
    }
    if (withDescription)
        appendChunk (out, japaneseChunks ? "TXJ1" : "TXE1", paddedText (descriptionBytes));
    if (withInfo)
    {
        Bytes data;
        appendU32 (data, infoFlags);
        // Four bytes of flags and these twelve put the DSP load at 0x10.
        data.insert (data.end(), 12, 0);
        uint32_t dspBits = 0;
        static_assert (sizeof (dspBits) == sizeof (dsp), "the DSP load is a 32-bit float");
        // Copies the bit pattern, 0x3E800000 for 0.25f; a cast would convert the value and write
        // 0.
        std::memcpy (&dspBits, &dsp, sizeof (dspBits));
        appendU32 (data, dspBits);
        appendChunk (out, "INFO", data);
    }
    // Cutting comes last, so the icon size written above still describes the whole icon. A length
    // beyond the end changes nothing; the file is not padded.
    if (truncated && *truncated < out.size())
        out.resize (*truncated);
    return out;
}
