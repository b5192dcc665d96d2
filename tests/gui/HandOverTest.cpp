// Work handed from controller threads to the message thread reaches a view only while it lives.

#include "app/widgets/MessageThreadHandOver.h"
#include "support/FakeDeviceController.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
class CountingView : public juce::Component, public TonewrightDeviceDelegate
{
public:
    CountingView (DeviceStatus& status, int& count)
        : status (status)
        , count (count)
    {
        status.addDelegate (this);
    }

    ~CountingView() override { status.removeDelegate (this); }

    void stateChanged() override
    {
        handOver.post (
            [this]
            {
                EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                ++count;
            });
    }

private:
    DeviceStatus& status;
    int& count;
    MessageThreadHandOver handOver{ *this };
};
} // namespace

TEST (MessageThreadHandOver, WorkReachesALiveViewOnTheMessageThreadAndNoneAGoneOne)
{
    FakeDeviceController fake;
    int liveCount = 0;
    int goneCount = 0;
    CountingView live (fake, liveCount);
    {
        CountingView gone (fake, goneCount);
        // The broadcasts are in, their work still queued, when the view goes.
        fake.changeState (DeviceState::Connected);
        fake.changeState (DeviceState::Disconnected);
    }
    EXPECT_EQ (fake.delegateCount(), 1u);
    ASSERT_TRUE (pumpUntil ([&] { return liveCount == 2; }));
    pumpFor (50);
    EXPECT_EQ (goneCount, 0);
    EXPECT_EQ (liveCount, 2);
}
