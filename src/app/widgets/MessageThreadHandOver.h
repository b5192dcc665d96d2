#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    Hands work that a controller or server callback brings to the message thread, for one view. The
    work is posted, never waited for, and no lock is held: the message thread may itself be waiting
    for the controller (entering the editor page, saving a patch) while the controller's threads
    broadcast, so a blocking hand-over would deadlock.

    The view is reached through a pointer taken on the message thread when the helper was made; work
    that arrives after the view has gone is dropped. The work should read the controller afresh rather
    than carry the callback's data. A view removes itself from the delegates first in its destructor,
    so no new work is posted while it goes.
    @code
    void stateChanged() override
    {
        handOver.post ([this] { updateDeviceImage(); });
    }
    MessageThreadHandOver handOver{ *this };
    @endcode
*/
class MessageThreadHandOver
{
public:
    /** Message thread: the view must be alive and under construction or built. */
    explicit MessageThreadHandOver (juce::Component& view);

    /** Any thread: runs work on the message thread later, if the view is still there then. */
    void post (std::function<void()> work) const;

private:
    juce::Component::SafePointer<juce::Component> target;
};
