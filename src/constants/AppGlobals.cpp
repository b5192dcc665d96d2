#include "constants/AppGlobals.h"

std::unique_ptr<juce::ApplicationCommandManager> appCommandManager;

namespace
{
// Never deleted, not even at exit: a thread that reads the language may outlive every owner we have.
juce::ApplicationProperties* const appProperties = new juce::ApplicationProperties();
} // namespace

juce::ApplicationProperties* getAppProperties()
{
    return appProperties;
}

bool saveAppProperties()
{
    // Saving now also ends a pending delayed save, whose timer could not run once the message loop
    // has gone.
    return appProperties->saveIfNeeded();
}

juce::ApplicationCommandManager* getCommandManager()
{
    if (appCommandManager == nullptr)
        appCommandManager = std::make_unique<juce::ApplicationCommandManager>();

    return appCommandManager.get();
}
