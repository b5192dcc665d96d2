#pragma once

#include "DesktopHelper.h"
#include "GuiTestHelpers.h"
#include "app/MainContentComponent.h"
#include "catalogue/server/ServerConnection.h"
#include "catalogue/server/ServerModelInfo.h"
#include "constants/AppGlobals.h"
#include "constants/Timing.h"
#include "libraries/undo/UndoHistory.h"
#include "support/FakeDeviceController.h"
#include "support/FakeEffectLibrary.h"
#include "support/FakeGlobalSettings.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "support/ScopedHostSettings.h"
#include "support/ScopedUserFolders.h"

#include <atomic>
#include <memory>

/**
    The main content over the fake controller and a server connection of its own, pointed at a
    loopback server whose web root answers (so the bar sees a reachable server and opens no
    notice) and whose lists are missing unless a test serves them. The fake's current model allows
    every tab; the dialogs read the fake global settings and model name. Every dialog left open is dismissed
   and gone before the next test.
*/
class MainContentFixture : public MessageThreadTest
{
protected:
    using Response = LoopbackHttpServer::Response;

    /** Where the archive lists are served. */
    static constexpr const char* archive = "/archive/TONE_WRIGHT/";

    void SetUp() override
    {
        MessageThreadTest::SetUp();
        Timing::get().serverProbeTimeoutMs = 3000;
        Timing::get().httpConnectTimeoutMs = 3000;
        Timing::get().httpStallLimitMs = 3000;
        http.setRoute ("/web/", Response::ok ("<html/>"));
        model.modelId = 0x6E001000;
        model.editor = true;
        model.patch = true;
        fake.currentModel = &model;
        setLanguageSetting ("en");
    }

    void TearDown() override
    {
        content.reset();
        dismissDialogs();
        getUndoManager()->clearUndoHistory();
        setLanguageSetting ("en");
        MessageThreadTest::TearDown();
    }

    MainContentComponent& makeContent()
    {
        content = newContent();
        return *content;
    }

    /** A content over the fakes, for a window to own. */
    std::unique_ptr<MainContentComponent> newContent()
    {
        return std::make_unique<MainContentComponent> (fake, fake, settings, settings, server, effects);
    }

    /** Changes the fake's state, tells the delegates and lets the hand-overs run. */
    void changeState (DeviceState state, uint32_t deviceId = 0)
    {
        fake.deviceId = deviceId;
        fake.changeState (state);
        drainMessages();
    }

    /** Runs every message posted so far (the hand-overs among them), in order. */
    static void drainMessages()
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        pumpUntil ([done] { return done->load(); });
    }

    static void dismissDialogs()
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpUntil ([] { return DesktopHelper::openDialogs().isEmpty(); });
    }

    LoopbackHttpServer http;
    ScopedHostSettings hosts{ http.url ("/web/"), http.baseUrl() };
    ScopedUserFolders folders;
    ServerModelInfo model;
    FakeDeviceController fake;
    FakeGlobalSettings settings;
    FakeEffectLibrary effects;
    ServerConnection server;
    std::unique_ptr<MainContentComponent> content;
};
