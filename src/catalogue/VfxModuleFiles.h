#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

class ServerConnection;
class VfxEffect;

/*
    Effect module files ("VFXF") and the icon files of effect modules: finding the local copy,
    fetching a missing one from the archive server, and parsing a module into its record.

    A module file is little-endian: the tag "VFXF", at 0x0C the generation mask, 0x10 the model mask,
    0x18 the 64 model levels, 0x58 the version byte, 0x60 the effect id, 0x64 and 0x6F two 11-byte
    names, 0x7A the colour (red, green, blue), 0x84 the icon size N and at 0x88 the BMP icon; then the
    chunks "PRME"/"PRMJ" (parameters as JSON), "TXE1"/"TXJ1" (Shift-JIS description) and "INFO"
    (flags, and the DSP load as a float at data offset 0x10). The English chunks are read when the
    connection's cached language is English, the Japanese ones otherwise.

    Local files lie in the effect library folder: modules as base name "_" version ".vf2", colour
    icons in "SVG/" and device icons in "VKM/<icon folder>/", named by the base name, or "IR" for an
    impulse-response effect. Names from outside become path parts only when they are plain names.

    Every failure records its text on the connection and throws std::runtime_error with it.
*/

/** Makes sure the module file of the record exists, fetching it when missing, then parses it
    (neither for a local-only record). A fetched file is kept only when it begins with the "VFXF"
    tag and, when the record expects one, carries its effect id. */
bool ensureVfxFile (ServerConnection& connection, VfxEffect& effect);

/** The local module file path: the library folder, base name, "_", version in decimal, ".vf2". */
std::string getLocalVf2Path (const std::string& baseName, uint64_t version);

/** Reads the file at the record's localPath and parses it. */
void parseVfxFile (ServerConnection& connection, VfxEffect& effect);

/** Fills the record from the module bytes; with markLoaded the record's loadState becomes loaded.
    A failure leaves the fields filled up to the failing step. A header or icon cut short by the end
    of the bytes is an invalid file; chunk data is read only as far as the bytes go. */
void parseVfxData (ServerConnection& connection, const juce::MemoryBlock& data, VfxEffect& effect,
                   bool markLoaded);

/** Makes sure the device icon file (".VKM") exists, fetching it when missing; an existing empty one
    is an error. */
bool ensureIconFile (ServerConnection& connection, VfxEffect& effect);

/** Makes sure the colour icon (".svg") exists, fetching it when missing. */
bool ensureSvgFile (ServerConnection& connection, VfxEffect& effect);

/** "IR" for an impulse-response effect (category 0x1B), the base name otherwise. */
std::string getIconName (const VfxEffect& effect);
