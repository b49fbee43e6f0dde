/*
 * Creates the style's controls from QML written in the tests and checks that they load without
 * warnings and place their text correctly. Each test builds an app on a temporary profile, makes
 * it the current instance, prepares a QML engine with it and only then creates the component. At
 * the end the objects are destroyed first and the instance is cleared after them, because the app
 * lives on the test's stack. One test works on the log; the others read properties and geometry
 * back from the created items.
 */
#include "main/ondrel_mail_app.h"
#include "support/app_profile.h"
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
    // Two rows cover both themes and both directions without running all four combinations. Arabic
    // is what turns the layout round, through Texts.rightToLeft in the QML below.
    void controlsLoadCleanly_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        QTest::newRow("light, left to right") << u"light"_s << u"en"_s;
        QTest::newRow("dark, right to left") << u"dark"_s << u"ar"_s;
    }
    void controlsLoadCleanly()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // Declared before the app so that it is destroyed after it: the preferences file and the
        // fallback directory live inside it.
        QTemporaryDir dir;
        AppDependencies dependencies;
        dependencies.preferences = std::make_unique<QSettings>(dir.filePath(u"p.ini"_s), QSettings::IniFormat);
        // Theme and language have to be stored before the app is built, because the preferences
        // are moved into it with the other dependencies.
        dependencies.preferences->setValue(u"theme_mode"_s, theme);
        dependencies.preferences->setValue(u"app_locale"_s, language);
        dependencies.secureStore = std::make_unique<FakeSecureStore>();
        dependencies.fallbackDirectory = dir.filePath(u"f"_s);
        dependencies.systemColorScheme = std::make_unique<SystemColorScheme>();
        OndrelMailApp app(std::move(dependencies));
        // The instance is a plain pointer to an object on this stack, so it must be cleared before
        // the test returns.
        OndrelMailApp::setInstance(&app);

        // Created after the app and before the engine, so warnings from loading and running the
        // QML come after the capture begins.
        LogCapture log;
        QQuickView view;
        OndrelMailApp::prepareEngine(view.engine());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(600, 700);
        view.setSource(QUrl(u"data:text/plain,"_s)); // an engine without content yet
        QQmlComponent component(view.engine());
        // Some controls draw part of themselves in pop-ups that exist once opened. The timer
        // therefore shows the tool tip after 1 ms, and the menu opens itself on completion. The
        // address passed at the end names no real file; it serves as the base for relative names
        // and as the place shown in warnings.
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import QtQuick.Layouts
            import Ondrel.Core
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
        // A syntax error or an unknown control or property ends the test here, with the engine's
        // own message as the reason.
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        view.show();
        // Into the window before completion, so the pop-ups find it when they open.
        std::unique_ptr<QObject> root(component.beginCreate(view.engine()->rootContext()));
        QVERIFY(root);
        auto *item = qobject_cast<QQuickItem *>(root.get());
        // This sets the visual parent alone. The unique_ptr still owns the object and has to
        // delete it while the view is alive.
        item->setParentItem(view.contentItem());
        // The view resizes a root object loaded through its source, and this item did not come
        // that way, so it is sized by hand.
        item->setSize(view.size());
        // Completion handlers such as the menu's open() run inside this call, which is why the
        // item must already have its window and size.
        component.completeCreate();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Some warnings appear only once controls are at work. The wait gives the timer, the tool
        // tip and the start of the animations time to run.
        QTest::qWait(200);
        // Lines without "qml" in any letter case are ignored, so unrelated messages do not fail
        // the test. A warning placed in Controls.qml matches through its file name.
        const QStringList warnings = log.lines().filter(u"qml"_s, Qt::CaseInsensitive);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
        // The bindings use Theme, Texts and Icons, so the objects go while the app is still the
        // current instance.
        root.reset();
        OndrelMailApp::setInstance(nullptr);
    }

    // A field with text typed in shows that text clear of its hint: a
    // floating label moves above the text line, a plain field's hint goes.
    void typedTextStaysClearOfTheHint_data()
    {
        QTest::addColumn<bool>("floatingLabel");
        QTest::addColumn<int>("height"); // 0: the style's own
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("hintShown");
        // Focus must make no difference: a floating label stays visible above the typed text, and
        // a plain hint is gone, whether or not the field is focused.
        QTest::newRow("floating label") << true << 0 << false << true;
        QTest::newRow("floating label, focused") << true << 0 << true << true;
        // The fixed height of 42 leaves little room for the line, which tests whether the text
        // still fits inside the field.
        QTest::newRow("plain, search height") << false << 42 << false << false;
        QTest::newRow("plain, search height, focused") << false << 42 << true << false;
    }
    void typedTextStaysClearOfTheHint()
    {
        QFETCH(bool, floatingLabel);
        QFETCH(int, height);
        QFETCH(bool, focused);
        QFETCH(bool, hintShown);
        QTemporaryDir dir;
        OndrelMailApp app(profileDependencies(dir));
        OndrelMailApp::setInstance(&app);
        QQuickView view;
        OndrelMailApp::prepareEngine(view.engine());
        view.resize(400, 120);
        view.setSource(QUrl(u"data:text/plain,"_s));
        QQmlComponent component(view.engine());
        // The field starts with text, so the hint is in its "text typed in" state from the
        // beginning. The alias makes the inner field reachable from C++ as a property of the root.
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            Item {
                property alias field: field
                TextField {
                    id: field
                    x: 10; y: 10; width: 380
                    placeholderText: "Search sender, subject or text"
                    text: "from:anna@example.org"
                }
            }
        )", QUrl(u"qrc:/test/Field.qml"_s));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY(root);
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(view.contentItem());
        auto *field = root->property("field").value<QQuickItem *>();
        // The name must match the style's property exactly. For an unknown name
        // QObject::setProperty adds a dynamic property instead of failing, and the style would
        // never see the value.
        field->setProperty("floatingLabel", floatingLabel);
        if (height > 0)
            field->setHeight(height);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        if (focused) {
            // Clicks the middle of the field in window coordinates, as a user would. With x 10 and
            // width 380 that is 200 across.
            QTest::mouseClick(&view, Qt::LeftButton, {},
                field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint());
            // Focus arrives through events, so the check is repeated until it holds or times out.
            QTRY_VERIFY(field->hasActiveFocus());
        }
        QTest::qWait(250); // the label's move has finished

        // The hint is an internal child without a known name, so it is found by its text.
        // Placeholder and typed text must therefore differ in the QML above.
        QQuickItem *hint = nullptr;
        for (QQuickItem *child : field->childItems())
            if (child->property("text").toString() == field->property("placeholderText").toString())
                hint = child;
        QVERIFY(hint);
        QCOMPARE(hint->isVisible(), hintShown);
        // Where the typed text is drawn: the caret's line.
        const QRectF line = field->property("cursorRectangle").toRectF();
        // A caret without height would satisfy the position checks below while saying nothing
        // about the text.
        QVERIFY(line.height() > 0);
        QVERIFY2(line.top() >= 0 && line.bottom() <= field->height(), "the text line lies inside the field");
        if (hint->isVisible()) {
            // The height of the drawn text is used, since the item itself may be taller. Mapping
            // the rectangle into the field takes the label's position and any scaling into
            // account, so it can be compared with the caret.
            const QRectF label = hint->mapRectToItem(field, QRectF(0, 0, hint->width(), hint->property("contentHeight").toReal()));
            // One pixel of overlap is allowed for rounding: with the text line starting at 20, a
            // label ending at 20.5 passes and one ending at 21.5 fails.
            QVERIFY2(label.bottom() <= line.top() + 1,
                     qPrintable(u"hint %1..%2 over the text %3..%4"_s.arg(label.top()).arg(label.bottom())
                                    .arg(line.top()).arg(line.bottom())));
        }
        root.reset();
        OndrelMailApp::setInstance(nullptr);
    }

    // The room for a field's own button (show password) is kept at the end
    // where the layout puts that button, also when the typed text runs
    // left to right inside a right-to-left layout.
    void trailingRoomFollowsTheLayout_data()
    {
        QTest::addColumn<bool>("mirrored");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }
    void trailingRoomFollowsTheLayout()
    {
        QFETCH(bool, mirrored);
        QTemporaryDir dir;
        OndrelMailApp app(profileDependencies(dir));
        OndrelMailApp::setInstance(&app);
        // No window is needed here, since the anchors and paddings are worked out without drawing
        // anything.
        QQmlEngine engine;
        OndrelMailApp::prepareEngine(&engine);
        QQmlComponent component(&engine);
        // The button is 52 wide and trailingRoom is 38, so the rest of the distance has to come
        // from the field's own padding. Mirroring is inherited by the children, which turns the
        // button's right anchor into a left one.
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            Item {
                width: 400; height: 80
                property alias field: field
                property bool mirrored: false
                LayoutMirroring.enabled: mirrored
                LayoutMirroring.childrenInherit: true
                TextField {
                    id: field
                    width: 380
                    placeholderText: "Password"
                    echoMode: TextInput.Password
                    text: "correct horse battery staple"
                    trailingRoom: 38
                    // Where the screen puts its button: the end, mirrored with the layout.
                    Item { id: button; objectName: "button"; anchors.right: parent.right; width: 52; height: parent.height }
                }
            }
        )", QUrl(u"qrc:/test/Trailing.qml"_s));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY(root);
        // Set after creation, so the paddings have to follow a change of direction on a living
        // field and not just a value they start with.
        root->setProperty("mirrored", mirrored);
        auto *field = root->property("field").value<QQuickItem *>();
        QQuickItem *button = field->findChild<QQuickItem *>(u"button"_s);
        QVERIFY(button);
        // Makes sure the button really moved before the text is measured: it starts at 328 of 380
        // normally and at 0 when mirrored, and the middle is 190.
        QCOMPARE(button->x() < field->width() / 2, mirrored);
        // The text runs between the paddings: none of it under the button.
        const qreal left = field->property("leftPadding").toReal();
        const qreal right = field->width() - field->property("rightPadding").toReal();
        const QRectF under(button->x(), 0, button->width(), field->height());
        // The text area is narrowed by half a pixel at both ends to absorb rounding. Rectangles
        // that merely touch do not intersect, so the padding on the button's side has to be at
        // least 51.5.
        QVERIFY2(!QRectF(left, 0, right - left, field->height()).adjusted(0.5, 0, -0.5, 0).intersects(under),
                 qPrintable(u"text %1..%2, button %3..%4"_s.arg(left).arg(right).arg(under.left()).arg(under.right())));
        root.reset();
        OndrelMailApp::setInstance(nullptr);
    }

    // Wrapped text in the theme's type scale takes the theme's line heights
    // from the style, whichever screen it is on; a single line keeps its own.
    void wrappedTextTakesTheThemesLineHeights_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("wrapped");
        // The expected value is the name of a theme property, resolved later by QML, so the test
        // holds no copy of the theme's numbers. "1" is the normal line height of a QML text.
        QTest::addColumn<QString>("expected"); // a theme property, or "1"
        QTest::newRow("headline small") << u"headlineSmall"_s << true << u"headlineSmallLineHeight"_s;
        QTest::newRow("body large") << u"bodyLarge"_s << true << u"bodyLargeLineHeight"_s;
        QTest::newRow("body medium") << u"bodyMedium"_s << true << u"bodyMediumLineHeight"_s;
        QTest::newRow("body small") << u"bodySmall"_s << true << u"bodySmallLineHeight"_s;
        // The same font as the "body large" row, so wrapping alone accounts for the difference.
        QTest::newRow("one line") << u"bodyLarge"_s << false << u"1"_s;
    }
    void wrappedTextTakesTheThemesLineHeights()
    {
        QFETCH(QString, style);
        QFETCH(bool, wrapped);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        OndrelMailApp app(profileDependencies(dir));
        OndrelMailApp::setInstance(&app);
        QQmlEngine engine;
        OndrelMailApp::prepareEngine(&engine);
        QQmlComponent component(&engine);
        // The row's names become part of the QML source, so the engine resolves both the font and
        // the expected line height from Theme. A width of 200 is narrow enough to break the
        // sentence when wrapping is on.
        component.setData(u"import QtQuick\nimport QtQuick.Controls\nimport Ondrel.Core\n"
                          "Label { width: 200; text: 'Two lines at least, when it wraps'; font: Theme.%1; "
                          "wrapMode: %2; property real expected: %3 }"_s
                              .arg(style, wrapped ? u"Text.Wrap"_s : u"Text.NoWrap"_s,
                                   expected == u"1" ? expected : u"Theme."_s + expected)
                              .toUtf8(),
                          QUrl(u"qrc:/test/Line.qml"_s));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> label(component.create());
        QVERIFY(label);
        // A misspelt theme property would leave the number at 0, so this fails before the
        // comparison and points to the name and not to the style.
        QVERIFY(label->property("expected").toReal() >= 1);
        QCOMPARE(label->property("lineHeight").toReal(), label->property("expected").toReal());
        // The label is bound to Theme, so it is destroyed before the instance is cleared.
        label.reset();
        OndrelMailApp::setInstance(nullptr);
    }
};

// Unlike the guiless main of the text tests, this one starts a GUI application, which windows,
// fonts and mouse events need.
QTEST_MAIN(TestStyleControls)
#include "test_style_controls.moc"
