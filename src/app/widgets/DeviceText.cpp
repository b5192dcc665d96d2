/*
 * Turns bytes from the device into text, up to the first zero byte or the end. decodeAt judges one
 * position at a time, and the loop replaces what it rejects with U+FFFD instead of dropping the
 * whole text.
 */
#include "app/widgets/DeviceText.h"

namespace
{
/** The length of the valid UTF-8 sequence at i and its code point; 0 when there is none. */
size_t decodeAt (const std::string& bytes, size_t size, size_t i, juce::juce_wchar& codePoint)
{
    const auto lead = (uint8_t) bytes[i];
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }

    struct Form
    {
        uint8_t mask, marker, payload;
        size_t length;
        uint32_t minimum;
    };
    // A lead byte matches one row at most. 0xC3 masked with 0xE0 gives 0xC0, so C3 A9 is a
    // two-byte form: 3 shifted by six, plus 0x29, makes 0xE9.
    static constexpr Form forms[] = { { 0xE0, 0xC0, 0x1F, 2, 0x80 },
                                      { 0xF0, 0xE0, 0x0F, 3, 0x800 },
                                      { 0xF8, 0xF0, 0x07, 4, 0x10000 } };
    const Form* form = nullptr;
    for (const auto& f : forms)
        if ((lead & f.mask) == f.marker)
            form = &f;
    // Rejects stray continuation bytes and sequences cut off by the end, before any later byte is
    // read.
    if (form == nullptr || i + form->length > size)
        return 0;

    const auto length = form->length;
    const auto minimum = form->minimum;
    uint32_t value = lead & form->payload;
    for (size_t k = 1; k < length; ++k)
    {
        const auto next = (uint8_t) bytes[i + k];
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and values past Unicode are not valid UTF-8 either.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = (juce::juce_wchar) value;
    return length;
}
} // namespace

juce::String textFromDeviceBytes (const std::string& bytes)
{
    const auto end = bytes.find ('\0');
    const auto size = end == std::string::npos ? bytes.size() : end;

    juce::String text;
    text.preallocateBytes (size + 1);
    for (size_t i = 0; i < size;)
    {
        juce::juce_wchar codePoint = 0;
        const auto length = decodeAt (bytes, size, i, codePoint);
        text += juce::String::charToString (length != 0 ? codePoint : (juce::juce_wchar) 0xFFFD);
        // A bad byte advances by one, so the loop always ends and decoding resumes at the next
        // byte: E2 82 41 gives two replacement characters and then "A".
        i += length != 0 ? length : 1;
    }
    return text;
}
