/*
 * Overrides both HostSettings roots while it lives; earlier values are not saved, so instances
 * should not be nested.
 */
#include "support/ScopedHostSettings.h"

#include "platform/HostSettings.h"

ScopedHostSettings::ScopedHostSettings (const std::string& webRoot, const std::string& archiveRoot)
{
    HostSettings::setWebRoot (webRoot);
    HostSettings::setArchiveRoot (archiveRoot);
}

ScopedHostSettings::~ScopedHostSettings()
{
    HostSettings::setWebRoot ({});
    HostSettings::setArchiveRoot ({});
}
