#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

class ServerConnection;
class VfxEffect;

/*
    Effect module files ("VFXF") and the icon files of effect modules: finding the local copy,
    fetching a missing one from the archive server, and parsing a module into its record.

    The bytes of a module are parsed by parseVfxData (VfxFileParser.h); the English chunks are read
    when the connection's cached language is English, the Japanese ones otherwise.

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

/** Makes sure the device icon file (".VKM") exists, fetching it when missing; an existing empty one
    is an error. */
bool ensureIconFile (ServerConnection& connection, VfxEffect& effect);

/** Makes sure the colour icon (".svg") exists, fetching it when missing. */
bool ensureSvgFile (ServerConnection& connection, VfxEffect& effect);

/** "IR" for an impulse-response effect (category 0x1B), the base name otherwise. */
std::string getIconName (const VfxEffect& effect);
