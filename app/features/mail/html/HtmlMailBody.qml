import QtQuick
import QtQuick.Controls
import QtWebEngine
import Ondrel.App
import Ondrel.MailHtml

// The message's HTML, cleaned, in a white card. The web view runs no script,
// loads the page and its inline images from the view's private address, grows
// to the height of the content (the reading pane scrolls, never the view) and
// hands every followed link to openLink.
Item {
    id: body

    // The reading pane's content (ReadingPaneContent).
    property alias content: page.content
    // The height of the laid-out page.
    property real contentHeight: 0
    // Whether the current message's page has finished loading.
    readonly property bool loaded: body.loadedUrl.toString() !== "" && body.loadedUrl.toString() === page.documentUrl.toString()
    property url loadedUrl

    signal openLink(string url)

    implicitHeight: Math.max(body.contentHeight, busy.running ? busy.height : 0) + 2 * 20

    HtmlMailPage {
        id: page
        onOpenLink: url => body.openLink(url)
        // Another message: its height is measured afresh once it has loaded.
        onDocumentChanged: body.contentHeight = 0
    }

    // The page lays out again some time after the view's width changes, so the
    // height is measured a few times after every change until it settles.
    Timer {
        id: remeasure
        property int left: 0
        interval: 150
        repeat: true
        onTriggered: {
            body.measure()
            if (--left <= 0)
                stop()
        }
    }
    function measureSoon() {
        body.measure()
        remeasure.left = 4
        remeasure.restart()
    }

    function measure() {
        // The isolated world runs even though the page's own scripts are off.
        view.runJavaScript("Math.ceil(document.documentElement.getBoundingClientRect().height)",
                           WebEngineScript.ApplicationWorld, function (height) {
                               if (typeof height === "number" && height >= 0)
                                   body.contentHeight = height
                           })
    }

    Rectangle {
        id: card
        objectName: "htmlMailCard"
        anchors.fill: parent
        color: "#FFFFFF"
        radius: 12
        border.width: 1
        border.color: Qt.alpha(Theme.outlineVariant, 0.5)

        WebEngineView {
            id: view
            objectName: "htmlMailView"
            x: 20
            y: 20
            width: card.width - 2 * 20
            height: Math.max(1, body.contentHeight)
            profile: page.profile
            url: page.documentUrl
            backgroundColor: "transparent"
            activeFocusOnTab: true
            Accessible.name: Texts.t.originalHtml

            settings.javascriptEnabled: false
            settings.javascriptCanOpenWindows: false
            settings.javascriptCanAccessClipboard: false
            settings.javascriptCanPaste: false
            settings.pluginsEnabled: false
            settings.localContentCanAccessFileUrls: false
            settings.localContentCanAccessRemoteUrls: false
            settings.localStorageEnabled: false
            settings.errorPageEnabled: false
            settings.hyperlinkAuditingEnabled: false
            settings.focusOnNavigationEnabled: false
            settings.fullScreenSupportEnabled: false
            settings.screenCaptureEnabled: false
            settings.webGLEnabled: false
            settings.pdfViewerEnabled: false
            settings.navigateOnDropEnabled: false
            settings.dnsPrefetchEnabled: false
            settings.showScrollBars: false
            settings.autoLoadIconsForPage: false
            settings.touchIconsEnabled: false
            // Links to other programs (mailto:, tel:) reach onNavigationRequested
            // only when the user follows them; they are handed on, never opened here.
            settings.unknownUrlSchemePolicy: WebEngineSettings.AllowUnknownUrlSchemesFromUserInteraction

            onNavigationRequested: request => {
                if (!page.acceptNavigation(request.url, request.navigationType, request.isMainFrame))
                    request.reject()
            }
            onNewWindowRequested: request => page.linkActivated(request.requestedUrl)
            onLoadingChanged: info => {
                if (info.status === WebEngineView.LoadSucceededStatus) {
                    body.loadedUrl = info.url
                    body.measureSoon()
                }
            }
            onContentsSizeChanged: body.measureSoon()
            onWidthChanged: if (body.loaded) body.measureSoon()
            onUrlChanged: {
                // An in-document anchor: the page does not scroll, the pane does.
                const script = page.anchorPositionScript(view.url)
                if (script.length > 0)
                    view.runJavaScript(script, WebEngineScript.ApplicationWorld, function (y) {
                        if (typeof y === "number")
                            page.revealInScrollArea(view, y)
                    })
            }
            onContextMenuRequested: request => {
                request.accepted = true
                menu.hasSelection = request.selectedText.length > 0
                menu.popup()
            }
        }

        // The page never scrolls vertically: a wheel turn over it scrolls the
        // reading pane. Clicks and hovering pass through to the page.
        MouseArea {
            anchors.fill: view
            acceptedButtons: Qt.NoButton
            onWheel: wheel => {
                wheel.accepted = page.scrollEnclosingArea(view, wheel.x, wheel.y, wheel.angleDelta, wheel.pixelDelta,
                                                          wheel.modifiers, wheel.inverted)
            }
        }

        BusyIndicator {
            id: busy
            objectName: "htmlMailBusy"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 20
            width: 32
            height: 32
            running: page.documentUrl.toString() !== "" && !body.loaded
            visible: running
        }
    }

    // Only what does not navigate: copy and select all.
    Menu {
        id: menu
        property bool hasSelection: false
        MenuItem {
            objectName: "htmlMailCopy"
            text: Texts.t.copy
            enabled: menu.hasSelection
            onTriggered: view.triggerWebAction(WebEngineView.Copy)
        }
        MenuItem {
            objectName: "htmlMailSelectAll"
            text: view.action(WebEngineView.SelectAll).text
            onTriggered: view.triggerWebAction(WebEngineView.SelectAll)
        }
    }
}
