#include "app/widgets/MessageThreadHandOver.h"

MessageThreadHandOver::MessageThreadHandOver (juce::Component& view)
    : target (&view)
{
}

void MessageThreadHandOver::post (std::function<void()> work) const
{
    // The copy of the pointer shares the view's liveness record, which the view clears on the message
    // thread as it goes; the check runs there too.
    juce::MessageManager::callAsync (
        [target = target, work = std::move (work)]
        {
            if (target.getComponent() != nullptr)
                work();
        });
}
