/*
 * Gives a test its own new folder tree under the test home and makes it the PlatformFolders root.
 */
#include "support/ScopedUserFolders.h"

#include "platform/PlatformFolders.h"
#include "support/TestEnvironment.h"

ScopedUserFolders::ScopedUserFolders()
    : folder (TestEnvironment::home().getChildFile ("users").getNonexistentChildFile ("user", {}, false))
{
    folder.getChildFile ("Documents").createDirectory();
    folder.getChildFile (".local/share").createDirectory();
    folder.getChildFile (".config").createDirectory();
    PlatformFolders::setRoot (folder);
}

ScopedUserFolders::~ScopedUserFolders()
{
    // Moved back first, so the root does not name a deleted folder.
    PlatformFolders::setRoot (TestEnvironment::home());
    folder.deleteRecursively();
}
