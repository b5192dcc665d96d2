// The IR list against the real controller and the simulated device: the rows the device reports,
// a dropped WAV file loaded into its slot end to end, renames the device accepts or refuses, and a
// device that goes away in the middle of an import.

#include "DesktopHelper.h"
#include "GuiTestHelpers.h"
#include "RealControllerFixture.h"
#include "app/MainWindow.h"
#include "constants/Timing.h"
#include "pages/ir/IRListComponent.h"

#include <algorithm>
#include <atomic>

namespace
{
using Bytes = SimulatedDevice::Bytes;
using List = IRListComponent;

constexpr uint32_t slotCount = 100;
// Slots 0 to 49 are factory slots and 50 to 99 user slots, so the tests drop and rename from 50
// upwards.
constexpr uint32_t factoryCount = 50;

// Every third slot is left without a name: 55 % 3 is 1 and gives "Slot 55", while 56 % 3 is 2 and
// gives an empty text.
std::string slotName (uint32_t slot)
{
    return slot % 3 == 2 ? std::string() : "Slot " + std::to_string (slot);
}

/** The embedded device with 50 factory and 50 user IR slots, some named. */
class IRListDeviceTest : public RealControllerTest
{
protected:
    void SetUp() override
    {
        RealControllerTest::SetUp();
        MainWindow::installLookAndFeel();
        Timing::get().irAnalyzeTimeoutMs = 2000;
        useProfile (DeviceProfiles::embedded());
        // The simulated device's slots are filled in by this hook. The names and the IR records
        // are appended in the same loop, so names[i] belongs to slot i, while its record stands at
        // i + 1, behind the module file's record.
        afterProfile = [this]
        {
            // Record names are the registry's for the process: each test has its own.
            static std::atomic<int> run{ 0 };
            const auto tag = std::to_string (++run);
            std::vector<DeviceEffectEngine::ParamRecord> records;
            records.push_back ({ DeviceProfiles::moduleFileName, 0, {} });
            DeviceEffectEngine::IrInfo info;
            info.slotCount = slotCount;
            info.flags = factoryCount;
            info.words.assign (4, 0xFFFFFFFFu);
            for (uint32_t i = 0; i < slotCount; ++i)
            {
                records.push_back ({ "IR" + tag + "_" + std::to_string (i), 0, {} });
                info.names.push_back (slotName (i));
            }
            model.effects().setParamRecords (records);
            model.effects().setIrInfo (info);
        };
    }

    void TearDown() override
    {
        // The list holds references to the controller, so it goes before the base class's
        // TearDown; dialogs an import left open are closed in between.
        list.reset();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpUntil ([] { return DesktopHelper::openDialogs().isEmpty(); });
        RealControllerTest::TearDown();
    }

    // Brings the test to the point where the list shows the device's slots. The list exists before
    // the connection is made, so it takes part in the whole connecting sequence. A wait that times
    // out is not reported here, so a test that depends on the rows checks their number itself.
    List& connectWithList()
    {
        list = std::make_unique<List> (*controller, *controller);
        list->setSize (900, 600);
        startServer();
        connectDevice();
        EXPECT_EQ (controller->getLastError(), "-");
        pumpUntil ([this] { return list->getRows().size() == slotCount; });
        return *list;
    }

    // Drops at three quarters of the row's height, past its middle, so the insertion index is row
    // + 1 and the first file goes to the slot of the row itself: below row 60 means slot 60.
    void dropBelow (int row, const juce::StringArray& files)
    {
        list->scrollToEnsureRowIsOnscreen (row);
        const auto r = list->getRowPosition (row, true);
        const int x = r.getCentreX(), y = r.getY() + r.getHeight() * 3 / 4;
        ASSERT_TRUE (list->isInterestedInFileDrag (files));
        list->fileDragEnter (files, x, y);
        list->filesDropped (files, x, y);
        ASSERT_TRUE (list->isImporting());
    }

    // size must be at least 16, since that much of the header is always copied; the bytes from 16
    // to 43 stay zero. From 44 on, the values are i * 7 cut to a byte, 52 for the first one, so a
    // shifted or repeated block would show. contents keeps the bytes of the latest file only.
    juce::File writeWav (const juce::String& name, size_t size)
    {
        // A 44-byte RIFF header, then samples.
        Bytes bytes (size);
        const char header[] = "RIFF\0\0\0\0WAVEfmt ";
        std::copy (header, header + 16, bytes.begin());
        for (size_t i = 44; i < size; ++i)
            bytes[i] = (uint8_t) (i * 7);
        auto file = folders.root().getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        contents = bytes;
        return file;
    }

    // Gives the positions of the messages that begin with these bytes, in the order the device
    // received them. Positions from different searches can therefore be compared to see which
    // message came first.
    std::vector<size_t> indicesOf (const std::string& prefix)
    {
        const auto wanted = hexBytes (prefix);
        std::vector<size_t> found;
        const auto all = device.received();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].bytes.size() >= wanted.size() &&
                std::equal (wanted.begin(), wanted.end(), all[i].bytes.begin()))
                found.push_back (i);
        return found;
    }

    static Bytes hexBytes (const std::string& text)
    {
        Bytes out;
        for (const auto& token : juce::StringArray::fromTokens (juce::String (text), " ", ""))
            out.push_back ((uint8_t) token.getHexValue32());
        return out;
    }

    // Looks the dialog up afresh on each call, so the waits can poll it; null while no error is
    // shown.
    juce::TopLevelWindow* errorDialog()
    {
        for (auto* window : DesktopHelper::openDialogs())
            if (DesktopHelper::messageOf (*window) == "Invalid IR data.")
                return window;
        return nullptr;
    }

    Bytes contents;
    std::unique_ptr<List> list;
};
} // namespace

TEST_F (IRListDeviceTest, TheRowsAreTheDevicesSlots)
{
    auto& l = connectWithList();
    ASSERT_EQ (l.getRows().size(), slotCount);
    EXPECT_EQ (l.getFactoryCount(), (int) factoryCount);
    for (uint32_t slot = 0; slot < slotCount; ++slot)
    {
        EXPECT_EQ (l.getRows()[slot].name, slotName (slot)) << slot;
    }
    saveForPeople (renderComponent (l), "IRList-simulated-device");
}

TEST_F (IRListDeviceTest, ADroppedLargeWavIsLoadedIntoItsSlotEndToEnd)
{
    auto& l = connectWithList();
    const auto file = writeWav ("Big Cab.wav", 100000);
    // Connecting has already caused traffic, so both counts are taken just before the drop.
    const auto flushesBefore = model.flash().flushCount();
    const auto receivedBefore = device.receivedCount();

    dropBelow (60, juce::StringArray (file.getFullPathName())); // slot 60
    ASSERT_TRUE (pumpUntil ([&] { return !l.isImporting(); }, 20000));

    EXPECT_EQ (model.installer().startIrLoadCount(), 1);
    // The file is 100000 bytes long, but only its first 81920 are expected on the device.
    EXPECT_EQ (model.flash().file ("SOURCE.WAV"), Bytes (contents.begin(), contents.begin() + 81920));
    const auto analyses = indicesOf ("F0 52 00 6E 64 27");
    ASSERT_EQ (analyses.size(), 1u);
    // A position at or after the count taken before the drop shows that the message belongs to
    // this import.
    EXPECT_GE (analyses[0], receivedBefore);
    EXPECT_EQ (device.received()[analyses[0]].bytes,
               hexBytes ("F0 52 00 6E 64 27 3C 00 42 69 67 20 43 61 62 00 00 F7"));
    const auto flushes = indicesOf ("F0 52 00 6E 60 09");
    ASSERT_FALSE (flushes.empty());
    // Order matters here: the last flush has to follow the analysis.
    EXPECT_GT (flushes.back(), analyses[0]);
    EXPECT_GT (model.flash().flushCount(), flushesBefore);
    EXPECT_EQ (model.installer().irName (60), "Big Cab");
    EXPECT_EQ (l.getRows()[60].name, "Big Cab");
    EXPECT_EQ (errorDialog(), nullptr);
    // front() is evaluated only if the check fails, when the list has at least one entry.
    EXPECT_TRUE (model.protocolErrors().empty()) << model.protocolErrors().front();
}

TEST_F (IRListDeviceTest, ARenameTheDeviceRefusesLeavesTheOldName)
{
    auto& l = connectWithList();
    struct Case
    {
        uint8_t code;
        int row;
        const char* typed;
        std::string after;
    };
    // Code 1 makes the device refuse and the row keeps "Slot 55"; code 0 accepts, and the unnamed
    // slot 56 becomes "TAKEN".
    const Case cases[] = {
        { 1, 55, "REFUSED", slotName (55) },
        { 0, 56, "TAKEN", "TAKEN" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The answer has to be scripted before the edit, because the rename talks to the device
        // within cellTextEdited and the row is checked straight after it.
        model.installer().scriptAnalyzeCodes ({ c.code });
        l.cellTextEdited (List::nameColumn, c.row, c.typed);
        EXPECT_EQ (l.getRows()[(size_t) c.row].name, c.after);
        EXPECT_EQ (controller->getIrSlots().entries[(size_t) c.row].name, c.after);
    }
    EXPECT_EQ (model.installer().irName (56), "TAKEN");
    EXPECT_EQ (model.installer().irName (55), "");
}

TEST_F (IRListDeviceTest, ADeviceThatGoesMidImportEmptiesTheRowsAndShowsTheError)
{
    auto& l = connectWithList();
    juce::StringArray files;
    // Three files, so that two are still waiting when the device goes.
    for (int i = 0; i < 3; ++i)
        files.add (writeWav ("cut" + juce::String (i) + ".wav", 2000).getFullPathName());

    // "Start IR Load" of the first file arrives and the device vanishes before it answers.
    model.faults().unplugAt (1);
    dropBelow (60, files);
    // The import must come to an end by itself although the answer it waits for never arrives; the
    // longer limit leaves room for its timeouts.
    ASSERT_TRUE (pumpUntil ([&] { return !l.isImporting(); }, 20000));
    ASSERT_TRUE (pumpUntil ([&] { return errorDialog() != nullptr; }));
    EXPECT_TRUE (pumpUntil ([&] { return l.getRows().empty(); }, 20000))
        << "state " << (int) controller->getState();
    EXPECT_EQ (indicesOf ("F0 52 00 6E 64 21").size(), 1u) << "the rest are not sent";
}
