/*
 * Joins the server's news list and the connected device's id into one page with browser, divider
 * and navigation. Both callbacks post their work through handOver, and newsLoaded is set in that
 * posted work, after the navigation has its items. showModelNews relies on this order, as it
 * searches the navigation's root node.
 */
#include "pages/news/NewsPageComponent.h"

#include "catalogue/server/ServerConnection.h"

namespace
{
const juce::Colour pageBackground (26, 30, 36);
const juce::Identifier modelIdProperty ("modelid");
const juce::Identifier defaultUrlProperty ("defaultUrl");
} // namespace

NewsPageComponent::NewsPageComponent (DeviceStatus& deviceStatus, ServerConnection& serverConnection,
                                      PatchPoolComponent* pool)
    : PageComponent ("News")
    , status (deviceStatus)
    , server (serverConnection)
    , browser (serverConnection, pool)
    , navigation (&browser)
{
    // Negative sizes are shares of the whole width, positive ones pixels, given as minimum,
    // maximum and preferred. At a width of 1000 the browser may take 500 to 900 and prefers 750.
    layout.setItemLayout (0, -0.5, -0.9, -0.75);
    layout.setItemLayout (1, 4, 4, 4);
    layout.setItemLayout (2, 240, 320, 256);
    // The 1 is the bar's own place in the layout; true makes it an upright bar that is dragged
    // sideways.
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, true);

    addAndMakeVisible (navigation);
    addAndMakeVisible (browser);
    addAndMakeVisible (*resizerBar);

    server.add (this);
    status.addDelegate (this);
}

NewsPageComponent::~NewsPageComponent()
{
    status.removeDelegate (this);
    server.remove (this);
}

void NewsPageComponent::paint (juce::Graphics& g)
{
    g.fillAll (pageBackground);
}

void NewsPageComponent::resized()
{
    // The order must match the item numbers given to the layout in the constructor.
    juce::Component* items[] = { &browser, resizerBar.get(), &navigation };
    layout.layOutComponents (items, 3, 0, 0, getWidth(), getHeight(), false, true);
}

void NewsPageComponent::visibilityChanged()
{
    browser.makeWebViewWhenShowing();
}

void NewsPageComponent::parentHierarchyChanged()
{
    browser.makeWebViewWhenShowing();
}

void NewsPageComponent::newsReceived (juce::ValueTree news)
{
    // A copy of its own: the server may keep and change its tree after the call.
    handOver.post (
        [this, copy = news.createCopy()]
        {
            navigation.setNews (copy);
            newsLoaded = true;
        });
}

void NewsPageComponent::stateChanged()
{
    handOver.post ([this] { showModelNews(); });
}

void NewsPageComponent::showModelNews()
{
    if (status.getState() != DeviceState::Connected || !newsLoaded)
        return;

    const auto deviceId = (juce::int64) status.getDeviceId();
    const auto root =
        navigation.getRootItem() != nullptr ? navigation.getRootItem()->getNode() : juce::ValueTree();
    for (const auto& model : root)
    {
        // The property is tested first because a missing one would convert to 0 and could equal a
        // device id of 0. The first matching model wins.
        if (model.hasProperty (modelIdProperty) && (juce::int64) model[modelIdProperty] == deviceId)
        {
            browser.showUrl (model[defaultUrlProperty].toString());
            return;
        }
    }
}
