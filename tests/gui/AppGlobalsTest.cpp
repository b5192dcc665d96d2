#include "constants/AppGlobals.h"

#include <gtest/gtest.h>

TEST (AppGlobals, CommandManagerIsMadeOnFirstUseAndRemadeAfterReset)
{
    appCommandManager.reset();
    auto* first = getCommandManager();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (getCommandManager(), first);
    EXPECT_EQ (appCommandManager.get(), first);

    appCommandManager.reset();
    EXPECT_NE (getCommandManager(), nullptr);
    appCommandManager.reset();
}

TEST (AppGlobals, SettingsHolderExistsBeforeTheApplication)
{
    EXPECT_NE (getAppProperties(), nullptr);
    EXPECT_EQ (getAppProperties(), getAppProperties());
}
