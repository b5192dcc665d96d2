/*
 * Loads a WAV file into a slot with loadIRFile(), or names a slot with analyzeIR(), and checks the
 * messages, the model's flash and installer, and the host's own effect record. The two names are
 * checked separately: irName() is what the device took, and the record from installedIr() is what
 * the controller keeps. Both must change together or not at all.
 */
#include "ControllerFixture.h"
#include "catalogue/effects/VfxEffectList.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Impulse responses loaded into the device's slots and renamed, against the device model.

namespace
{
constexpr uint32_t irEffectId = 0x1B000010;

class ImpulseResponseTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        connectDevice();
    }

    /** The slot's record among the installed effects, named as the device had it. */
    VfxEffect* installedIr (uint16_t slot, const std::string& name)
    {
        auto* record = records.getOrCreate ("IR" + std::to_string (slot) + ".vf2", 100);
        // Slots map to consecutive effect ids, so slot 7 is 0x1B000017.
        record->effectId = irEffectId + slot;
        record->name = name;
        controller->withModel ([&] (ControllerModel& m)
                               { m.engine.installedEffects.findById (irEffectId + slot, 0, true); });
        return record;
    }

    size_t countSent (const std::string& prefix)
    {
        const auto bytes = hexBytes (prefix);
        const auto sent = received();
        return (size_t) std::count_if (sent.begin(), sent.end(),
                                       [&] (const Bytes& m) {
                                           // The length is checked first, as std::equal would
                                           // otherwise read past the end of a shorter message.
                                           return m.size() >= bytes.size() &&
                                                  std::equal (bytes.begin(), bytes.end(), m.begin());
                                       });
    }

    // Returns the first analyze message only, so clear the received list before each call under
    // test. If none was sent, the result is empty and the comparison with the expected hex fails.
    Bytes analyzeMessages()
    {
        for (const auto& m : received())
            if (m.size() > 6 && m[4] == 0x64 && m[5] == 0x27)
                return m;
        return {};
    }

    VfxEffectList records;
};
} // namespace

TEST_F (ImpulseResponseTest, ALongWavIsSentAsItsFirst80KiB)
{
    Bytes wav (100000);
    for (size_t i = 0; i < wav.size(); ++i)
        wav[i] = (uint8_t) (i * 13);
    const auto file = TestEnvironment::home().getChildFile ("long.wav");
    ASSERT_TRUE (writeBytesToFile (file, wav));

    EXPECT_TRUE (controller->loadIRFile (3, file, "LONG"));

    // 80 * 1024 = 81920 bytes are kept. At 760 a chunk, 107 chunks carry 81320 and a 108th the
    // last 600. A file missing from the flash fails here too, since an empty optional never equals
    // a value.
    EXPECT_EQ (model.flash().file ("SOURCE.WAV"), Bytes (wav.begin(), wav.begin() + 81920));
    EXPECT_EQ (countSent ("F0 52 00 6E 60 23"), 108u) << "760-byte chunks";
    EXPECT_EQ (model.installer().startIrLoadCount(), 1);
    EXPECT_EQ (model.installer().irName (3), "LONG");
    EXPECT_EQ (model.flash().flushCount(), 1);
    EXPECT_TRUE (model.protocolErrors().empty()) << model.protocolErrors().front();
}

TEST_F (ImpulseResponseTest, ANameIsSentAsNineBytesAndKeptAsSent)
{
    struct Case
    {
        uint16_t slot;
        std::string name, sentHex, kept;
    };
    // The slot goes as two 7-bit bytes, low one first: 130 = 1 * 128 + 2 gives 02 01. Names are
    // cut at nine bytes or padded with zeros. The accented letter is two bytes in UTF-8, each
    // replaced by 3F, hence two question marks.
    const Case cases[] = {
        { 130, "ABCDEFGHIJK", "02 01 41 42 43 44 45 46 47 48 49", "ABCDEFGHI" },
        { 5, "Room", "05 00 52 6F 6F 6D 00 00 00 00 00", "Room" },
        // Bytes with the top bit set would end the message early.
        { 6, "Caf\xC3\xA9", "06 00 43 61 66 3F 3F 00 00 00 00", "Caf??" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        device.clearReceived();
        auto* record = installedIr (c.slot, "OLD");
        EXPECT_TRUE (controller->analyzeIR (c.slot, c.name));
        EXPECT_EQ (toHex (analyzeMessages()), "F0 52 00 6E 64 27 " + c.sentHex + " F7");
        EXPECT_EQ (model.installer().irName (c.slot), c.kept);
        EXPECT_EQ (record->name, c.kept);
    }
}

TEST_F (ImpulseResponseTest, ARefusedAnalysisThrowsAndLeavesTheNames)
{
    struct Case
    {
        uint8_t code;
        std::string text;
    };
    const Case cases[] = {
        { 14, "ERROR in command response : Analyze IR - Error: Invalid IR data format" },
        { 15, "ERROR in command response : Analyze IR - Error: IR data size is too large" },
    };
    auto* record = installedIr (7, "KEEP");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        model.installer().scriptAnalyzeCodes ({ c.code });
        // The text matters as well as the type, so the exception is caught by hand; ADD_FAILURE
        // records a call that returns normally.
        try
        {
            controller->analyzeIR (7, "NEW");
            ADD_FAILURE() << "the analysis was taken as good";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), c.text);
        }
        EXPECT_EQ (record->name, "KEEP");
        EXPECT_EQ (model.installer().irName (7), "");
    }
    // Neither refused analysis may flush the device's flash.
    EXPECT_EQ (model.flash().flushCount(), 0);
}

TEST_F (ImpulseResponseTest, AMissingFileSendsOnlyTheStart)
{
    // The start message has already gone out when the missing file is noticed, so false does not
    // mean the device was left untouched.
    EXPECT_FALSE (controller->loadIRFile (1, TestEnvironment::home().getChildFile ("missing.wav"), "X"));
    const auto sent = received();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (toHex (sent[0]), "F0 52 00 6E 64 21 F7");
}
