#include "constants/AppGlobals.h"

std::unique_ptr<juce::ApplicationCommandManager> appCommandManager;

namespace
{
// Nothing deletes it at exit: the application object owns it from initialise to shutdown.
juce::ApplicationProperties* appProperties = new juce::ApplicationProperties();
} // namespace

juce::ApplicationProperties* getAppProperties()
{
    return appProperties;
}

juce::ApplicationCommandManager* getCommandManager()
{
    if (appCommandManager == nullptr)
        appCommandManager = std::make_unique<juce::ApplicationCommandManager>();

    return appCommandManager.get();
}
