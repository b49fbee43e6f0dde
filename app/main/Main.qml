import QtQuick
import QtQuick.Controls
import Ondrel.Core
import Ondrel.Auth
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

    // The workspace and the settings page are loaded by address when they
    // are first asked for, not with this file: a first start shows the
    // sign-in page without loading either.
    Loader {
        id: router
        objectName: "rootRouter"
        focus: true

        function show(route) {
            switch (route) {
            case OndrelApp.SignIn:
                sourceComponent = signInPage
                break
            case OndrelApp.Workspace:
                setSource("qrc:/qt/qml/Ondrel/Workspace/MailShell.qml",
                          { context: OndrelApp.context, pageStack: pages })
                break
            default:
                sourceComponent = progressPage
            }
        }
        Component.onCompleted: show(OndrelApp.route)
    }
    Connections {
        target: OndrelApp
        function onRouteChanged() { router.show(OndrelApp.route) }
    }
    Connections {
        target: router.item
        ignoreUnknownSignals: true
        function onSettingsRequested() { root.openSettings() }
    }

    // Opens the settings page over the current route.
    function openSettings() {
        const page = pages.push("qrc:/qt/qml/Ondrel/Settings/SettingsScreen.qml", { context: OndrelApp.context })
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
}
