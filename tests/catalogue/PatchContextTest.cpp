/*
 * Checks how the process-wide PatchContext is replaced and how long an old one lives. A
 * FakePatchContext installs its answers while it is in scope, and the instance before it returns
 * when it ends. Callers take a shared handle from get() and ask that handle, so a replacement
 * elsewhere can neither change nor free what they are reading. The last test puts this under load
 * with several reader threads.
 */
#include "catalogue/formats/PatchContext.h"
#include "catalogue/formats/PatchData.h"
#include "support/FakePatchContext.h"
#include "support/PatchBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t comp = 0x01000010;
}

TEST (PatchContext, WithoutAnInstanceAnswersTheDefaults)
{
    const auto context = PatchContext::get();
    ASSERT_NE (context, nullptr);
    EXPECT_TRUE (context->isEnglish());
    EXPECT_EQ (context->getMaxEffectUnits(), 0u);
    // Nothing was installed, so there is no earlier instance to hand back.
    EXPECT_EQ (PatchContext::setInstance (nullptr), nullptr);
}

TEST (PatchContext, AReplacedInstanceLivesWhileAHandleHoldsIt)
{
    // A weak pointer shows whether the instance still exists without keeping it alive itself.
    std::weak_ptr<const PatchContext> first;
    std::shared_ptr<const PatchContext> held;
    {
        FakePatchContext context ([] (FakePatchContext::Answers& a) { a.maxUnits = 9; });
        held = PatchContext::get();
        first = held;
        {
            FakePatchContext replacement ([] (FakePatchContext::Answers& a) { a.maxUnits = 3; });
            EXPECT_EQ (PatchContext::get()->getMaxEffectUnits(), 3u);
        }
        EXPECT_EQ (PatchContext::get()->getMaxEffectUnits(), 9u) << "the one before is back";
    }

    // Both fakes are gone and get() answers the default of 0, while the held handle still answers
    // 9.
    EXPECT_EQ (PatchContext::get()->getMaxEffectUnits(), 0u);
    ASSERT_FALSE (first.expired());
    EXPECT_EQ (held->getMaxEffectUnits(), 9u);
    held.reset();
    EXPECT_TRUE (first.expired()) << "the last handle releases it";
}

// Run under the thread checker and the address checker too: readers keep asking (and parsing) while
// the instance is replaced over and over; each instance must answer as one, and none may be freed
// under a reader.
TEST (PatchContext, ReplacingItUnderReadersFreesNothingTheyHold)
{
    constexpr int readerCount = 4;
    constexpr uint32_t replacements = 2000;
    VfxEffect* const effect = FakePatchContext::token (comp);
    const juce::MemoryBlock data =
        PatchBuilder().slot (comp).englishComment ("en").japaneseComment ("ja").block();

    std::atomic<bool> done{ false };
    std::atomic<int> started{ 0 };
    std::atomic<int> inconsistent{ 0 };
    std::atomic<int> failedParses{ 0 };

    std::vector<std::thread> readers;
    for (int r = 0; r < readerCount; ++r)
        readers.emplace_back (
            [&]
            {
                DevicePatch patch;
                started.fetch_add (1);
                while (!done.load())
                {
                    const auto context = PatchContext::get();
                    const uint32_t units = context->getMaxEffectUnits();
                    // The values belong together: an instance with N units has device id 7 * N and
                    // knows the effect, and the default has 0 units, id 0 and no effect. Units 5
                    // with device id 28 would mean answers from two instances.
                    const bool known = context->findInstalledEffect (comp) == (units != 0 ? effect : nullptr);
                    if (context->getDeviceId() != 7 * units || !known)
                        inconsistent.fetch_add (1);

                    if (!parsePatchData (data, patch) || (patch.comment != "en" && patch.comment != "ja"))
                        failedParses.fetch_add (1);
                    // The results do not matter; the calls make the patch code ask the context
                    // while it is being replaced.
                    patch.isSlotEmpty (0);
                    patch.getEffects();
                }
            });

    // Waits until the readers run, so that the replacements below really overlap with their
    // reading.
    while (started.load() < readerCount)
        std::this_thread::yield();

    for (uint32_t i = 1; i <= replacements; ++i)
    {
        FakePatchContext next (
            [i, effect] (FakePatchContext::Answers& a)
            {
                // The language flips with each replacement, which is why a reader accepts either
                // comment.
                a.english = (i % 2) == 0;
                a.maxUnits = i;
                a.deviceId = 7 * i;
                a.installed = { { comp, effect } };
            });
        std::this_thread::yield();
    }

    done.store (true);
    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ (inconsistent.load(), 0);
    EXPECT_EQ (failedParses.load(), 0);
}
