/*
 * Paints the device screen for the current state, listening for changes from construction to
 * destruction.
 */
#include "pages/base/PlaceholderPage.h"

#include "app/widgets/DeviceScreen.h"

PlaceholderPage::PlaceholderPage (const juce::String& name, DeviceStatus& deviceStatus)
    : PageComponent (name)
    , status (deviceStatus)
{
    // Opaque lets JUCE skip what lies behind, so paint has to fill the whole area first.
    setOpaque (true);
    status.addDelegate (this);
}

PlaceholderPage::~PlaceholderPage()
{
    status.removeDelegate (this);
}

void PlaceholderPage::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    drawDeviceScreen (g, getWidth(), getHeight(), status.getState());
}

void PlaceholderPage::stateChanged()
{
    handOver.post ([this] { repaint(); });
}
