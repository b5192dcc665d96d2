#pragma once

#include <string>
#include <vector>

/*
    Device data shared by the device link and the patch data readers and writers.

    Built during static initialisation and never changed, so any thread reads them without a lock;
    nothing may copy them from another file's static initialiser.
*/

/** The port-name fragments the MIDI port search starts with, until the server's list replaces the
    copy held by the port owner. Only a port whose name contains "Unknown-test" matches it. */
extern const std::vector<std::string> defaultMidiPortNames;

/*
    Bit widths of packed patch fields, one entry per field in stream order. Field i starts at the sum
    of the widths before it; stream bit b is bit (b mod 8) of byte (b div 8), least significant first.
*/

/** One 24-byte effect slot of the "EDTB" chunk: on flag, effect id (0 empty, 1 second slot of the
    effect before), then the 19 parameter values. 189 bits; the last 3 are unused. */
extern const std::vector<int> edtbFieldWidths;

/** The patch-level values of a "PRM2" chunk (second-generation patches): 26 fields, 256 bits. */
extern const std::vector<int> prm2FieldWidths;

/** The patch-level values of a "PPRM" chunk (first-generation patches): 12 fields, 86 bits in 11
    bytes, the top 2 bits of the last byte unused. */
extern const std::vector<int> pprmFieldWidths;
