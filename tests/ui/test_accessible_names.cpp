// What a screen reader finds on each screen: the client is started and led to
// a screen as a user leads it there (the sign-in form, clicks, keys), in
// English and in Russian, and the window's accessibility tree is walked. Every
// control a user can reach (buttons, fields, rows, menu entries, tabs...) must
// carry a name in the interface language; every clickable area must belong to
// such a control.

#include "core/text/app_text.h"
#include "main/ondrel_mail_app.h"
#include "support/app_profile.h"
#include "support/demo_session.h"
#include "support/quick_find.h"
#include "support/user_input.h"
#include "workspace/mail_shell_state.h"

#include <QAccessible>
#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Roles of what a user can act on; each one needs a name.
bool isInteractive(QAccessible::Role role)
{
    // Two checks rest on this list: needsName() adds headings to it, and unreachableAreas() uses
    // it to decide whether a clickable area sits inside a control. A role added here must
    // therefore carry a name and also counts as an owner of the areas within it.
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Dial:
        return true;
    default:
        return false;
    }
}

QString roleName(QAccessible::Role role)
{
    // valueToKey() gives null for a value the enum has no key for; the bare number then keeps the
    // report readable.
    const char *name = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return name ? QString::fromLatin1(name) : QString::number(role);
}

// What a screen reader lists by name: controls, and the headings users jump
// between.
bool needsName(QAccessible::Role role)
{
    // Headings are kept out of isInteractive() because a heading does not act: a mouse area inside
    // one must still belong to a real control.
    return isInteractive(role) || role == QAccessible::Heading;
}

// Whether the item is on screen: shown, and neither it nor a box around it
// fully transparent.
bool onScreen(QQuickItem *item)
{
    if (!item->isVisible())
        return false;
    // isVisible() already takes hidden parents into account, but opacity() is the item's own
    // value, so the parents are checked one by one. A box at 0.5 still counts as on screen; one at
    // 0 hides all it holds.
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (up->opacity() <= 0)
            return false;
    return true;
}

bool enabledItem(QQuickItem *item)
{
    return item->isEnabled();
}

// "mailShell/titleBar/QQuickRowLayout/titleMenuButton": the way down to an
// item, named where it has a name.
QString pathOf(QQuickItem *item)
{
    QStringList steps;
    // The topmost item has no parent and is left out, so the path starts with its child. Steps are
    // prepended because the walk goes upwards.
    for (QQuickItem *up = item; up && up->parentItem(); up = up->parentItem()) {
        QString step = up->objectName();
        if (step.isEmpty()) {
            step = QString::fromLatin1(up->metaObject()->className());
            // Items extended in QML get generated class names: "QQuickRowLayout_QML_12" is cut to
            // "QQuickRowLayout", while a name without the suffix keeps its full length.
            step.truncate(step.indexOf(u"_QML"_s) > 0 ? step.indexOf(u"_QML"_s) : step.size());
        }
        steps.prepend(step);
    }
    return steps.join(u'/');
}

// The accessibility properties a QML item sets, when it sets any.
QObject *accessibleAttached(QObject *object)
{
    // The attached object is a direct QObject child of what it describes. Its class lives in Qt's
    // private headers, so it is recognised by class name instead of a cast. Null means that the
    // item sets no accessibility property.
    const QList<QObject *> children = object->findChildren<QObject *>(Qt::FindDirectChildrenOnly);
    for (QObject *child : children)
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    return nullptr;
}

// What was read from one accessibility node. The texts are copies, but `item` belongs to the view
// and must not be followed after cleanup() has destroyed it.
struct Control
{
    QString path;
    QString role;
    QString name;
    QQuickItem *item = nullptr;
};

// Every control of the window's accessibility tree that is on screen and enabled.
QList<Control> controlsOf(QQuickWindow *window)
{
    QList<Control> found;
    // Walks depth first. A node that does not qualify is still descended into, since a window,
    // pane or plain group may hold controls; only a null or invalid node ends its branch.
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        if (!node || !node->isValid())
            return;
        auto *item = qobject_cast<QQuickItem *>(node->object());
        const QAccessible::State state = node->state();
        // `item` is null for nodes that stand for something other than a Quick item, such as the
        // window itself. onScreen() is asked besides the node's own state so that controls inside
        // a fully faded box are left out.
        if (item && !state.invisible && onScreen(item) && enabledItem(item) && needsName(node->role()))
            found.append({ pathOf(item), roleName(node->role()), node->text(QAccessible::Name), item });
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return found;
}

// Clickable areas (mouse areas, tap handlers) on screen that belong to no named
// control: a screen reader never finds what they do. An area marked
// `Accessible.ignored` only repeats what a control nearby does.
QStringList unreachableAreas(QQuickItem *root)
{
    QStringList offenders;
    // The nearest interactive box decides, beginning with the item itself. If that one has no name
    // the answer is false, even when a named control lies further up, because the inner control is
    // what the area acts for.
    auto belongsToControl = [](QQuickItem *item) {
        for (QQuickItem *up = item; up; up = up->parentItem()) {
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(up);
            if (node && isInteractive(node->role()))
                return !node->text(QAccessible::Name).trimmed().isEmpty();
        }
        return false;
    };
    auto ignored = [](QObject *object) {
        QObject *attached = accessibleAttached(object);
        return attached && attached->property("ignored").toBool();
    };
    // A hidden, transparent or disabled item ends its branch: its children cannot be used either.
    // An ignored item excuses just itself, and its children are still looked at.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!onScreen(item) || !item->isEnabled())
            return;
        // A mouse area that accepts no buttons (a value of 0) serves hovering or the cursor shape,
        // so there is nothing to click.
        const bool area = qstrcmp(item->metaObject()->className(), "QQuickMouseArea") == 0
            && item->property("acceptedButtons").toInt() != 0;
        bool tapped = false;
        // Tap handlers are not items and do not appear in childItems(); they are found as direct
        // QObject children of the item they serve. A disabled or ignored handler does not make its
        // item clickable.
        const QList<QObject *> handlers = item->findChildren<QObject *>(Qt::FindDirectChildrenOnly);
        for (QObject *handler : handlers)
            if (qstrcmp(handler->metaObject()->className(), "QQuickTapHandler") == 0
                && handler->property("enabled").toBool() && !ignored(handler))
                tapped = true;
        if ((area || tapped) && !ignored(item) && !belongsToControl(item))
            offenders.append(pathOf(item) + (tapped ? u" (tap handler)"_s : u" (mouse area)"_s));
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children)
            walk(child);
    };
    walk(root);
    return offenders;
}

// What in a name gives away a missing translation: a raw text key, or an
// English text of the table whose translation differs.
QString untranslatedPart(const QString &name, const QString &language)
{
    static const QStringList keys = appTextKeys();
    // Names are often put together from several texts with ", ". "Unread, Anna" is tested as
    // "Unread, Anna", "Unread" and "Anna". The whole name stays among the parts because a text of
    // the table may hold a comma itself.
    QStringList parts = name.split(u", "_s);
    parts.prepend(name);
    for (const QString &raw : std::as_const(parts)) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        // The first hit ends the search, so one name yields one fault. Keys of one or two
        // characters and English texts of a single character are passed over, as they could match
        // ordinary content by chance. A text that reads the same in both languages is no fault.
        for (const QString &key : keys) {
            if (part == key && key.size() > 2)
                return part + u" (a text key)"_s;
            const QString english = appText(u"en", key);
            if (part == english && english.size() > 1 && appText(language, key) != english)
                return part + u" (English)"_s;
        }
    }
    return {};
}

} // namespace

// Leads a real client to each screen and inspects its accessibility tree. One service runs for the
// whole test program, while each client gets its own profile directory, app and view. The helpers
// use QVERIFY, which returns from the helper alone, so a caller that must not go on after a
// failure asks QTest::currentTestFailed().
class TestAccessibleNames : public QObject
{
    Q_OBJECT

    std::unique_ptr<DemoService> _service;
    // The order of these members matters: they are destroyed in reverse, so the view goes before
    // the app it shows, the app before its profile directory, and the service last.
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<OndrelMailApp> _app;
    std::unique_ptr<QQuickView> _view;

    // Looks the item up anew on each call and gives null while it does not exist. Conditions that
    // are retried call this again instead of holding a pointer, since a page may be created or
    // replaced meanwhile.
    QQuickItem *item(const QString &name) const { return findShownItem(_view->contentItem(), name); }

    // item() may fall back to a hidden copy, and it looks at the item's own opacity alone, so the
    // boxes around it are checked here as well.
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && onScreen(found);
    }

    void click(QQuickItem *target) { UserInput::click(_view.get(), target); }

    void click(const QString &name)
    {
        // The wait comes before the lookup: UserInput::click() demands a visible item at once and
        // waits just for fading and movement to end.
        QTRY_VERIFY2_WITH_TIMEOUT(shown(name), qPrintable(name), 10000);
        click(item(name));
    }

    void type(const QString &field, const QString &text)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(shown(field), qPrintable(field), 10000);
        UserInput::type(_view.get(), item(field), text);
    }

    MailShellState *shell() const
    {
        // Gives null until the shell page exists, which lets signIn() poll it. The state belongs
        // to the page, so the pointer must not outlive the client.
        QQuickItem *page = item(u"mailShell"_s);
        return page ? page->property("state").value<MailShellState *>() : nullptr;
    }

    void startClient(const QString &language)
    {
        // The directory comes first because the app's dependencies are built from it. The app
        // instance is set and the engine prepared before setSource(), which creates the QML
        // objects. A previous client must be gone by then; cleanup() sees to that.
        _dir = std::make_unique<QTemporaryDir>();
        _app = std::make_unique<OndrelMailApp>(profileDependencies(*_dir, _service->baseUrl(), language));
        OndrelMailApp::setInstance(_app.get());
        _view = std::make_unique<QQuickView>();
        OndrelMailApp::prepareEngine(_view->engine());
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->resize(1440, 1000);
        _view->setSource(QUrl(u"qrc:/qt/qml/Ondrel/App/main/Main.qml"_s));
        // A qrc source loads synchronously, so the status is final here and a QML error shows up
        // at this line instead of as a missing login screen later.
        QCOMPARE(_view->status(), QQuickView::Ready);
        _view->show();
        _view->requestActivate();
        // Without an active window no field gets active focus, and UserInput::type() waits for
        // exactly that before it sends keys.
        QVERIFY(QTest::qWaitForWindowActive(_view.get()));
        QTRY_VERIFY_WITH_TIMEOUT(item(u"loginScreen"_s), 10000);
    }

    // Signs in with the password on the sign-in form and waits for the inbox.
    void signIn()
    {
        UserInput::signInWithPassword(_view.get(), DemoService::email.toString(), _service->password);
        if (QTest::currentTestFailed())
            return;
        // The shell must exist before its list and navigation are asked, as the next condition
        // follows the pointer without a check of its own.
        QTRY_VERIFY_WITH_TIMEOUT(shell(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !shell()->list()->loading() && !shell()->navigation()->loadingAccounts(), 10000);
        QTRY_VERIFY(shown(u"messageListView"_s));
    }

    // Clicks the first listed message that `wanted` picks, scrolled into view
    // first, and waits until the reading pane shows it.
    void openMessage(const std::function<bool(const MessageListItem &)> &wanted)
    {
        MailShellState *state = shell();
        int row = -1;
        // `rows` has to follow the model: the loop below waits for rows.size() to grow as further
        // pages arrive, so a copy of the list would not do.
        const QList<MessageListItem> &rows = state->list()->visibleModel()->items();
        for (qsizetype i = 0; i < rows.size() && row < 0; ++i)
            if (wanted(rows[i]))
                row = int(i);
        QQuickItem *list = item(u"messageListView"_s);
        // Scrolls down, page after page, until the message is listed.
        while (row < 0 && !state->list()->atEnd()) {
            // Just the newly arrived rows are tested. With 50 rows and no match, `before` is 50
            // and the next search begins at index 50. Once the list is at its end with no match,
            // `row` is still -1 and the check after the loop fails.
            const qsizetype before = rows.size();
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            QTRY_VERIFY_WITH_TIMEOUT(rows.size() > before, 10000);
            for (qsizetype i = before; i < rows.size() && row < 0; ++i)
                if (wanted(rows[i]))
                    row = int(i);
        }
        QVERIFY2(row >= 0, "no such message in the demo inbox");
        // Mode 0 is ListView.Beginning: the row goes to the top of the view, so that its delegate
        // gets created and can be clicked.
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0));
        QQuickItem *delegate = nullptr;
        // itemAtIndex gives null until the view has made the delegate, hence the retry. The result
        // of invokeMethod merely says that the call took place, so the pointer is tested
        // separately.
        QTRY_VERIFY(QMetaObject::invokeMethod(
                        list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, row))
            && delegate && delegate->isVisible());
        click(delegate);
        QTRY_VERIFY_WITH_TIMEOUT(state->reader()->selectedMessage().has_value(), 10000);
        QTRY_VERIFY(shown(u"readingMessage"_s));
    }

    void openMenu(const QString &button, const QString &menu)
    {
        click(button);
        // A popup is a QObject and not an item, so findShownItem() cannot meet it. It is searched
        // among the QObject children of the button, which means that the menu must be declared
        // inside that button.
        QObject *popup = item(button)->findChild<QObject *>(menu);
        QVERIFY2(popup, qPrintable(menu));
        // `opened` turns true once the enter transition has ended, later than `visible`, so
        // entries are not clicked while the menu still moves.
        QTRY_VERIFY(popup->property("opened").toBool());
    }

    // Lets entrances and pending answers settle before the tree is read.
    void settle()
    {
        QTest::qWait(600);
        QVERIFY(QQuickTest::qWaitForPolish(_view.get()));
    }

    using Route = std::function<void(TestAccessibleNames &)>;
    // Controls that must reach a screen reader with a given role, by name.
    using Roles = QList<std::pair<QString, QAccessible::Role>>;

private slots:
    void initTestCase()
    {
        // Qt Quick gives items their accessibility objects only while
        // assistive technology is active.
        QAccessible::setActive(true);
        // Starting the service is costly and its state is shared, so it runs once for all rows. A
        // failed start reports what the service printed.
        _service = std::make_unique<DemoService>();
        QVERIFY2(_service->start(), qPrintable(_service->process.output.join(u'\n')));
    }

    void cleanup()
    {
        // Qt Test calls this after each row, and screens() calls it between languages, so it must
        // bear running twice in a row: resetting an empty pointer does nothing. The view goes
        // first because its QML uses the app, the instance is cleared before the app it points to
        // is deleted, and the directory is removed last.
        _view.reset();
        OndrelMailApp::setInstance(nullptr);
        _app.reset();
        _dir.reset();
    }

    // A route is stored as a function because no client exists while the rows are built. screens()
    // runs it later, once per language, and hands it the test object. A new route must therefore
    // work in both languages: it finds things by objectName, not by their label.
    void screens_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<Roles>("roles");
        const QList<std::tuple<const char *, Route, Roles>> routes {
            { "sign-in, e-mail code", [](TestAccessibleNames &) {},
                { { u"loginTitle"_s, QAccessible::Heading } } },
            { "sign-in, password",
                [](TestAccessibleNames &t) {
                    t.click(u"passwordModeButton"_s);
                    // The password stays empty and the route does not wait for the error; settle()
                    // gives it time to appear.
                    t.type(u"emailField"_s, u"someone@example"_s);
                    QTest::keyClick(t._view.get(), Qt::Key_Return); // a refused address shows its error
                },
                {} },
            { "sign-in, authenticator code",
                [](TestAccessibleNames &t) {
                    // The second demo account asks for an authenticator code after its password.
                    const QString password = t._service->process.lastValueAfter(
                        u"Demo account: demo-2fa@ondrel.test / password: "_s);
                    // lastValueAfter() gives an empty string if the line does not come in time. A
                    // failure here leaves just this lambda; screens() then notices it and stops.
                    QVERIFY(!password.isEmpty());
                    t.click(u"passwordModeButton"_s);
                    t.type(u"emailField"_s, u"demo-2fa@ondrel.test"_s);
                    t.type(u"passwordField"_s, password);
                    QTest::keyClick(t._view.get(), Qt::Key_Return);
                    // The route ends at this second step on purpose, as the code field is the
                    // screen to inspect, so signIn(), which waits for the inbox, is of no use
                    // here.
                    QTRY_VERIFY_WITH_TIMEOUT(t.shown(u"totpField"_s), 10000);
                },
                {} },
            { "inbox", [](TestAccessibleNames &t) { t.signIn(); },
                { { u"listTitle"_s, QAccessible::Heading }, { u"inboxEntry"_s, QAccessible::Button },
                    { u"settingsEntry"_s, QAccessible::Button }, { u"accountRow"_s, QAccessible::Button } } },
            { "message with the reply panel",
                [](TestAccessibleNames &t) {
                    t.signIn();
                    // Messages are picked by their own subject, which has to read the same
                    // whichever language the interface uses.
                    t.openMessage([](const MessageListItem &row) {
                        return row.subject.startsWith(u"Project timeline"_s);
                    });
                },
                { { u"subjectText"_s, QAccessible::Heading }, { u"replyTitle"_s, QAccessible::Heading } } },
            { "message with a code",
                [](TestAccessibleNames &t) {
                    t.signIn();
                    t.openMessage([](const MessageListItem &row) {
                        return row.subject.contains(u"verification code"_s);
                    });
                    QTRY_VERIFY(t.shown(u"smartCard"_s));
                },
                {} },
            { "message with attachments",
                [](TestAccessibleNames &t) {
                    t.signIn();
                    t.openMessage([](const MessageListItem &row) { return row.hasAttachments; });
                    QTRY_VERIFY_WITH_TIMEOUT(t.shown(u"attachmentCard"_s), 10000);
                },
                { { u"attachmentsTitle"_s, QAccessible::Heading } } },
            { "more menu",
                [](TestAccessibleNames &t) {
                    t.signIn();
                    t.openMenu(u"titleMenuButton"_s, u"titleMenu"_s);
                },
                {} },
            { "keyboard shortcuts",
                [](TestAccessibleNames &t) {
                    t.signIn();
                    t.openMenu(u"titleMenuButton"_s, u"titleMenu"_s);
                    // The contents of an open popup sit in the window's overlay below the content
                    // item, so a lookup by name reaches them although the menu itself is no item.
                    t.click(u"shortcutsMenuItem"_s);
                    QTRY_VERIFY(t.shown(u"shortcutsTitle"_s));
                },
                { { u"shortcutsTitle"_s, QAccessible::Heading } } },
            { "composer",
                [](TestAccessibleNames &t) {
                    t.signIn();
                    t.click(u"composeButton"_s);
                    // The dialog is looked up as a QObject, for the same reason as a menu. This
                    // proves that it exists; its title is checked through the expected roles.
                    QTRY_VERIFY(t._view->contentItem()->findChild<QObject *>(u"composeDialog"_s));
                },
                { { u"composeTitle"_s, QAccessible::Heading } } },
            { "settings",
                [](TestAccessibleNames &t) {
                    t.signIn();
                    t.click(u"settingsEntry"_s);
                    QTRY_VERIFY(t.shown(u"settingsScreen"_s));
                },
                { { u"settingsTitle"_s, QAccessible::Heading } } },
            { "accounts",
                [](TestAccessibleNames &t) {
                    t.signIn();
                    t.click(u"accountsHeading"_s);
                    QTRY_VERIFY_WITH_TIMEOUT(t.shown(u"accountList"_s), 10000);
                },
                { { u"accountsTitle"_s, QAccessible::Heading } } },
            { "add mailbox",
                [](TestAccessibleNames &t) {
                    t.signIn();
                    t.click(u"addMailboxButton"_s);
                    QTRY_VERIFY(t.shown(u"chooseStep"_s));
                },
                {} },
            { "add mailbox, server settings",
                [](TestAccessibleNames &t) {
                    t.signIn();
                    t.click(u"addMailboxButton"_s);
                    t.type(u"chooseEmailField"_s, u"alex@morgan-studio.test"_s);
                    t.click(u"continueButton"_s);
                    QTRY_VERIFY(t.shown(u"serverSettings"_s));
                    // The username field is shown after a click on this header, so the controls of
                    // the section would be missed without it.
                    t.click(u"serverSettingsHeader"_s);
                    QTRY_VERIFY(t.shown(u"usernameField"_s));
                },
                {} },
            { "outgoing",
                [](TestAccessibleNames &t) {
                    t.signIn();
                    t.click(u"sentShortcut"_s);
                    QTRY_VERIFY_WITH_TIMEOUT(t.shown(u"outgoingTitle"_s), 10000);
                    QTest::qWait(1000); // the first page arrives
                },
                { { u"outgoingTitle"_s, QAccessible::Heading } } },
            { "analytics",
                [](TestAccessibleNames &t) {
                    t.signIn();
                    t.click(u"analyticsEntry"_s);
                    QTRY_VERIFY_WITH_TIMEOUT(t.shown(u"analyticsBody"_s), 10000);
                    QTest::qWait(1000); // the figures arrive
                },
                { { u"briefTitle"_s, QAccessible::Heading } } },
        };
        for (const auto &[name, route, roles] : routes)
            QTest::newRow(name) << route << roles;
    }

    // Every control on the screen has a name; in Russian, none of the names is
    // a raw text key or the English text of one.
    void screens()
    {
        QFETCH(Route, route);
        QFETCH(Roles, roles);
        // Faults are gathered over both languages and reported together at the end, so one run
        // lists them all. A client that fails to start or a route that breaks off ends the row at
        // once.
        QStringList offenders;
        for (const QString &language : { u"en"_s, u"ru"_s }) {
            startClient(language);
            if (QTest::currentTestFailed())
                return;
            route(*this);
            if (QTest::currentTestFailed())
                return;
            settle();
            const QList<Control> controls = controlsOf(_view.get());
            if (qEnvironmentVariableIsSet("ONDREL_ACCESSIBLE_DUMP")) // lists what a screen reader finds
                for (const Control &control : controls)
                    qInfo("[%s] %s \"%s\" %s", qPrintable(language), qPrintable(control.role),
                        qPrintable(control.name), qPrintable(control.path));
            // With an empty tree the loop below would find no fault and the row would pass without
            // having checked a thing.
            QVERIFY2(!controls.isEmpty(), "the accessibility tree shows no control");
            for (const Control &control : controls) {
                QString fault;
                if (control.name.trimmed().isEmpty())
                    fault = u"no name"_s;
                else if (language != u"en"_s)
                    fault = untranslatedPart(control.name, language);
                if (!fault.isEmpty())
                    offenders.append(u"[%1] %2 %3: %4"_s.arg(language, control.role, control.path, fault));
            }
            // An absent item and an item without an accessibility object are both reported as "not
            // found". A wrong role gives a line such as "[ru] listTitle reads as StaticText, not
            // Heading".
            for (const auto &[name, role] : roles) {
                QQuickItem *found = item(name);
                QAccessibleInterface *node = found ? QAccessible::queryAccessibleInterface(found) : nullptr;
                if (!node)
                    offenders.append(u"[%1] %2: not found"_s.arg(language, name));
                else if (node->role() != role)
                    offenders.append(u"[%1] %2 reads as %3, not %4"_s.arg(
                        language, name, roleName(node->role()), roleName(role)));
            }
            for (const QString &area : unreachableAreas(_view->contentItem()))
                offenders.append(u"[%1] %2: clickable but no named control"_s.arg(language, area));
            // The next language needs a fresh client. The faults are plain strings by now, so
            // nothing kept refers to the items destroyed here.
            cleanup();
        }
        QVERIFY2(offenders.isEmpty(), qPrintable(u"\n"_s + offenders.join(u'\n')));
    }

    // A row is a list item that reads as its sender, subject, time and unread
    // state; the smart card reads its value and offers its copy action by name.
    void rowsTabsAndSmartCard()
    {
        startClient(u"en"_s);
        signIn();
        MailShellState *state = shell();
        QTRY_VERIFY(state->list()->visibleModel()->count() >= 6);
        QQuickItem *list = item(u"messageListView"_s);
        int checkedUnread = 0, checkedRead = 0;
        for (int row = 0; row < 6; ++row) {
            // The list makes its rows when it next lays out; each row is
            // checked against its own data (new mail may come meanwhile).
            QQuickItem *delegate = nullptr;
            // Resets nothing itself: each call writes the current result into `delegate`, which
            // stays null until the list has made the row. The retry around it lets the list lay
            // out in between.
            const auto made = [&] {
                QMetaObject::invokeMethod(
                    list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, row));
                return delegate != nullptr;
            };
            QTRY_VERIFY(made());
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(delegate);
            QVERIFY(node);
            QCOMPARE(node->role(), QAccessible::ListItem);
            const QString name = node->text(QAccessible::Name);
            const QString sender = delegate->property("senderName").toString();
            const QString subject = delegate->property("subject").toString();
            const QString time = delegate->property("listTime").toString();
            const bool read = delegate->property("isRead").toBool();
            QVERIFY2(!sender.isEmpty() && name.contains(sender), qPrintable(name));
            QVERIFY2(name.contains(subject), qPrintable(name));
            QVERIFY2(!time.isEmpty() && name.contains(time), qPrintable(name));
            // Compares both ways: an unread row must begin with the word, and a read row must not.
            QCOMPARE(name.startsWith(u"Unread, "_s), !read);
            // The conditional picks which of the two counters is raised. The check after the loop
            // needs both above zero, or one half of the comparison would have gone untested.
            ++(read ? checkedRead : checkedUnread);
        }
        QVERIFY2(checkedRead > 0 && checkedUnread > 0, "the first rows should mix read and unread mail");

        // The list's filters read as tabs, the current one checked.
        for (int tab = 0; tab < 3; ++tab) {
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item(u"tab%1"_s.arg(tab)));
            QVERIFY(node);
            QCOMPARE(node->role(), QAccessible::PageTab);
            // `selected` is a bit field, which QCOMPARE cannot take by reference; the cast makes a
            // plain bool of it. Tab 0 is expected to be current because no filter has been clicked
            // yet.
            QCOMPARE(bool(node->state().selected), tab == 0);
        }

        openMessage([](const MessageListItem &row) { return row.subject.contains(u"verification code"_s); });
        QTRY_VERIFY(shown(u"smartCard"_s));
        // The expected value is read from the card itself, so the test does not depend on which
        // code the message holds. The emptiness check matters, as any name contains an empty
        // string.
        const QString value = item(u"smartCardValue"_s)->property("text").toString();
        QVERIFY(!value.isEmpty());
        QAccessibleInterface *valueNode = QAccessible::queryAccessibleInterface(item(u"smartCardValue"_s));
        QVERIFY(valueNode);
        QVERIFY2(valueNode->text(QAccessible::Name).contains(value),
            qPrintable(valueNode->text(QAccessible::Name)));
        QAccessibleInterface *copy = QAccessible::queryAccessibleInterface(item(u"smartCardCopy"_s));
        QVERIFY(copy);
        QCOMPARE(copy->role(), QAccessible::Button);
        QVERIFY(!copy->text(QAccessible::Name).isEmpty());
        // This interface may be null for a control without actions, so it is tested before its
        // action names are read. The press then goes through it and not through a mouse click,
        // which proves that assistive technology can trigger the copy.
        QAccessibleActionInterface *actions = copy->actionInterface();
        QVERIFY(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Pressing it as a screen reader does shows the "copied" notice.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(shown(u"copiedNotice"_s));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated meta-object code has to be
// included here, after the class.
QTEST_MAIN(TestAccessibleNames)
#include "test_accessible_names.moc"
