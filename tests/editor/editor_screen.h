#pragma once
// The editor's controller and screen, shown on the offscreen platform, for the tests that
// work the screen as a user does.

#include <QAccessible>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

#include "../net/net_test_support.h"

#include "base/sp_service.h"
#include "editor/home_controller.h"
#include "editor/home_view.h"
#include "editor/screen/entry_buttons.h"
#include "editor/screen/screen_tab_bar.h"

// A private profile (settings, keyring service, session) and the assets built next to
// the test; for initTestCase, before anything opens the settings store.
inline void usePrivateProfile(const QTemporaryDir& home) {
    qputenv("HV_CARD_EDITOR_HOME", home.path().toUtf8());
    qputenv("HV_CARD_EDITOR_ASSETS", (QCoreApplication::applicationDirPath() + "/assets").toUtf8());
    awaitTask(SpService::instance()._initializedFuture());
}

// Depth first from a node of the accessible tree: the first of a role and name.
inline QAccessibleInterface* findNode(QAccessibleInterface* node, QAccessible::Role role,
                                      const QString& name) {
    if (!node)
        return nullptr;
    if (node->role() == role && node->text(QAccessible::Name) == name)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* found = findNode(node->child(i), role, name))
            return found;
    return nullptr;
}

// Presses the node by its press action; false when there is none or it has no actions.
inline bool pressNode(QAccessibleInterface* node) {
    if (!node || !node->actionInterface())
        return false;
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

struct EditorScreen {
    std::unique_ptr<HomeController> controller;
    std::unique_ptr<HomeView> view;

    // A new controller (with a session file when given one), prepared by `before` after its
    // start hook, and its screen shown.
    HomeView& open(const std::function<void(HomeController&)>& before = {},
                   const std::optional<QString>& session = std::nullopt) {
        close();
        controller = std::make_unique<HomeController>();
        if (session)
            controller->useSession(*session);
        controller->onInit();
        if (before)
            before(*controller);
        view = std::make_unique<HomeView>(*controller);
        view->resize(1400, 900);
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }
    void close() {
        view.reset();
        controller.reset();
    }
};
