import QtQuick
import QtQuick.Controls
import Ondrel.App

// The window's content: the page the root's route asks for.
Rectangle {
    id: root
    color: OndrelApp.darkTheme ? "#12100F" : "#FFF8F6"
    Behavior on color { ColorAnimation { duration: 280 } }

    Loader {
        id: router
        objectName: "rootRouter"
        anchors.fill: parent
        sourceComponent: {
            switch (OndrelApp.route) {
            case OndrelApp.SignIn: return signInPage
            case OndrelApp.Workspace: return workspacePage
            default: return progressPage
            }
        }
    }

    Component { id: progressPage; ProgressPage {} }
    Component { id: signInPage; InterimSignInPage {} }
    Component { id: workspacePage; InterimWorkspacePage {} }
}
