#pragma once

#include "catalogue/server/ServerStatus.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string>

/**
    What the server connection tells the views. Every callback does nothing by default.

    Callbacks arrive on the connection's own threads (monitor, download pass, cached loader), except
    the status call made when a listener is added, which runs on the adding thread. A listener that
    touches the user interface hands that work to the message thread itself.
*/
class ConnectionListener
{
public:
    virtual ~ConnectionListener() = default;

    /** On every change of the status, and once with the current status when the listener is added. */
    virtual void connectionStatusChanged (ServerStatus status) {}

    /** The application version list was fetched and gave at least one entry. */
    virtual void appVersionsReceived() {}

    /** The firmware version list was fetched and gave at least one entry. */
    virtual void modelVersionsReceived() {}

    /** The model and effect catalogue was processed (from the server or the cache) and every effect
        module load it started has finished. */
    virtual void serverInfoReceived() {}

    /** The news list was processed, from the server or the cache. */
    virtual void newsReceived (juce::ValueTree news) {}

    /** Asked when the connection picks a language for text; a listener may overwrite it. */
    virtual void getLanguage (std::string& language) {}
};
