/*
 * Builds a complete app object on temporary settings, loads a sample page of styled controls into
 * a real window and fails if the log then holds a line mentioning QML. Theme and language are
 * written to the settings before the app is built, and the app is set as the shared instance
 * before the engine is prepared. The page is created in two phases, so that it already sits in the
 * window when its completion handlers run.
 */
#include "main/ondrel_mail_app.h"
#include "support/fake_secure_store.h"
#include "support/log_capture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Every control the style draws, created once in both themes and both
// reading directions: the style must load without a single QML warning.
class TestStyleControls : public QObject
{
    Q_OBJECT

private slots:
    void controlsLoadCleanly_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        // Two rows are enough to see both themes and both reading directions; the remaining
        // pairings are not run.
        QTest::newRow("light, left to right") << u"light"_s << u"en"_s;
        QTest::newRow("dark, right to left") << u"dark"_s << u"ar"_s;
    }
    void controlsLoadCleanly()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // Declared before the app, so the directory is removed only after the app and its settings
        // are gone.
        QTemporaryDir dir;
        AppDependencies dependencies;
        dependencies.preferences = std::make_unique<QSettings>(dir.filePath(u"p.ini"_s), QSettings::IniFormat);
        // These values must be written now: the settings object is moved into the app together
        // with the other dependencies.
        dependencies.preferences->setValue(u"theme_mode"_s, theme);
        dependencies.preferences->setValue(u"app_locale"_s, language);
        dependencies.secureStore = std::make_unique<FakeSecureStore>();
        dependencies.fallbackDirectory = dir.filePath(u"f"_s);
        dependencies.systemColorScheme = std::make_unique<SystemColorScheme>();
        OndrelMailApp app(std::move(dependencies));
        OndrelMailApp::setInstance(&app);

        // Capturing begins before the engine is prepared, so warnings from that step count as
        // well.
        LogCapture log;
        QQuickView view;
        OndrelMailApp::prepareEngine(view.engine());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(600, 700);
        view.setSource(QUrl(u"data:text/plain,"_s)); // an engine without content yet
        QQmlComponent component(view.engine());
        // The text is compiled from memory; the address passed with it serves as its base and
        // appears in messages. The tooltip is opened by a timer and the menu on completion,
        // because pop-ups left closed would not show whether they display cleanly.
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import QtQuick.Layouts
            import Ondrel.App
            Rectangle {
                color: Theme.surface
                LayoutMirroring.enabled: Texts.rightToLeft
                LayoutMirroring.childrenInherit: true
                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 16
                    ToolBar { Layout.fillWidth: true; Label { text: Texts.t.settings } }
                    Button { id: tipped; text: Texts.t.save; ToolTip.text: Texts.t.copy; ToolTip.delay: 0 }
                    Timer { running: true; interval: 1; onTriggered: tipped.ToolTip.visible = true }
                    Button { text: Texts.t.cancel; flat: true; enabled: false }
                    TextField { placeholderText: Texts.t.email; text: "anna@example.org"; trailingRoom: 30 }
                    ItemDelegate { text: Texts.t.inboxShort; highlighted: true; Layout.fillWidth: true }
                    BusyIndicator { running: true }
                    HoverSurface { Label { text: Texts.t.insights } }
                    FadeSlideIn { delay: 60; Label { text: Texts.t.briefTitle } }
                    Icon { path: Icons.mail; color: Theme.primary }
                    StackView { Layout.fillWidth: true; Layout.preferredHeight: 40; initialItem: Label { text: Texts.t.back } }
                    Item { Layout.fillHeight: true }
                }
                Menu {
                    Component.onCompleted: open()
                    MenuItem { text: Texts.t.markRead }
                    MenuSeparator {}
                    MenuItem { text: Texts.t.markUnread }
                }
            }
        )", QUrl(u"qrc:/test/Controls.qml"_s));
        // Syntax errors, unknown types and missing imports end the test here with the engine's own
        // explanation.
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        view.show();
        // Into the window before completion, so the pop-ups find it when they open.
        std::unique_ptr<QObject> root(component.beginCreate(view.engine()->rootContext()));
        QVERIFY(root);
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(view.contentItem());
        // The view resizes just the root it loaded itself, so this item needs its size set by
        // hand.
        item->setSize(view.size());
        // Completion handlers run here, including the one that opens the menu.
        component.completeCreate();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Gives the 1 ms tooltip timer and the 60 ms delayed fade time to run, so that their
        // warnings are logged before the log is read.
        QTest::qWait(200);
        // The page's address ends in "Controls.qml", so a warning that names its source is found
        // by this filter, as is one from another QML file.
        const QStringList warnings = log.lines().filter(u"qml"_s, Qt::CaseInsensitive);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
        // The controls are destroyed while the app instance is still set.
        root.reset();
        // The instance is a local object, so the shared pointer to it is cleared before it goes
        // out of scope.
        OndrelMailApp::setInstance(nullptr);
    }
};

// Windows and controls need a GUI application object, unlike a test that can run on the core one.
QTEST_MAIN(TestStyleControls)
#include "test_style_controls.moc"
