import QtQuick
import QtQuick.Controls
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

    Loader {
        id: router
        objectName: "rootRouter"
        anchors.fill: parent
        focus: true
        sourceComponent: {
            switch (OndrelApp.route) {
            case OndrelApp.SignIn: return signInPage
            case OndrelApp.Workspace: return workspacePage
            default: return progressPage
            }
        }
    }

    Component { id: progressPage; ProgressPage {} }
    Component { id: signInPage; LoginScreen {} }
    Component { id: workspacePage; MailShell {} }
}
