import QtQuick
import QtQuick.Controls
import Ondrel.Core
import Ondrel.Auth
import Ondrel.Settings
import Ondrel.Workspace
import Ondrel.App

// The window's content: the page the root's route asks for, mirrored for
// right-to-left languages.
Rectangle {
    id: root
    color: Theme.surface
    LayoutMirroring.enabled: Texts.rightToLeft
    LayoutMirroring.childrenInherit: true

    // The native title bar follows the theme: straight to its new colours,
    // not through every step of the cross-fade.
    WindowChromeSync {
        dark: Theme.dark
        pageColor: Theme.targetSurface
        textColor: Theme.targetOnSurface
    }

    // Pages that open over whatever the route shows. Settings lives here, not
    // in the workspace: signing out there switches the route underneath while
    // the page stays open until the user leaves it.
    StackView {
        id: pages
        objectName: "pageStack"
        anchors.fill: parent
        focus: true
        initialItem: router
    }

    Loader {
        id: router
        objectName: "rootRouter"
        focus: true
        sourceComponent: {
            switch (OndrelApp.route) {
            case OndrelApp.SignIn: return signInPage
            case OndrelApp.Workspace: return workspacePage
            default: return progressPage
            }
        }
    }

    // Opens the settings page over the current route.
    function openSettings() {
        const page = pages.push(settingsPage)
        page.closed.connect(() => {
            pages.pop()
            // The page underneath takes the keyboard back.
            if (router.item && router.item.restoreFocus)
                router.item.restoreFocus()
            else
                router.forceActiveFocus()
        })
        return page
    }

    Component { id: progressPage; ProgressPage {} }
    Component { id: signInPage; LoginScreen { context: OndrelApp.context } }
    Component { id: workspacePage; MailShell { context: OndrelApp.context; pageStack: pages; onSettingsRequested: root.openSettings() } }
    Component { id: settingsPage; SettingsScreen { context: OndrelApp.context } }
}
