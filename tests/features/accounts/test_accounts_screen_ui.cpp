/*
 * Signs a real app object in to a locally started service, shows the accounts screen in a window,
 * and takes one mailbox through its whole life by mouse and keyboard. The helpers find items by
 * name in the window's scene, act on them with synthetic input, and read the screen's state object
 * to check what the input caused. init() builds service, app and view in that order because each
 * needs the one before, and cleanup() releases them in reverse. The single test is one continuous
 * story, so each stage relies on the mailbox state left by the previous one.
 */
#include "features/accounts/accounts_screen.h"
#include "features/accounts/add_account_screen.h"
#include "main/ondrel_mail_app.h"
#include "support/app_profile.h"
#include "support/demo_session.h"
#include "support/fake_secure_store.h"
#include "support/quick_find.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The accounts screen and the wizard, driven through their views against the
// local service: connect a mailbox, watch it connect, repair it, disconnect it.
class TestAccountsScreenUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<DemoService> _service;
    std::unique_ptr<OndrelMailApp> _app;
    std::unique_ptr<QQuickView> _view;

    QQuickItem *item(const QString &name) const { return findShownItem(_view->contentItem(), name); }

    // Clicks the middle of the item in scene coordinates, so the event takes the normal path
    // through the window and reaches whatever is drawn on top there. An item that is still moving
    // can therefore be missed, which is why callers wait for dialogs first.
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        QVERIFY2(target->isVisible(), qPrintable(name));
        const QPoint centre
            = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, centre);
    }

    // Clicks the field, waits until it holds the active focus, then sends one key event per
    // character. Without the wait the first characters would go to whichever item had the focus
    // before. Nothing is cleared first, so the text is added to what the field already holds.
    void type(const QString &field, const QString &text)
    {
        QQuickItem *input = item(field);
        QVERIFY2(input && input->isVisible(), qPrintable(field));
        click(field);
        QTRY_VERIFY2(input->hasActiveFocus(), qPrintable(field));
        // The character travels as the event's text with an unknown key code, so "@" or a capital
        // needs no modifier or keyboard layout.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, _view.get(), Qt::Key_unknown, c, Qt::NoModifier);
    }

    // Cancel stands before the confirming action (left of it, here).
    void cancelComesFirst(const QString &cancel, const QString &confirm)
    {
        QQuickItem *first = item(cancel);
        QQuickItem *second = item(confirm);
        QVERIFY(first && second);
        QVERIFY2(first->mapToScene(QPointF()).x() < second->mapToScene(QPointF()).x(), qPrintable(cancel));
    }

    // Null until the screen has been created and can be found, so the test waits for it once
    // before it dereferences the result.
    AccountsScreenState *accounts() const
    {
        QQuickItem *page = item(u"accountsScreen"_s);
        return page ? page->property("screenState").value<AccountsScreenState *>() : nullptr;
    }

    // The card of the mailbox with this address, or an empty card.
    AccountCard card(const QString &email) const
    {
        // The list is searched afresh on each call, so a card() inside a retrying comparison sees
        // the latest status. While the address is not listed, the empty card simply fails the
        // comparison and the retry goes on.
        const GadgetListModel<AccountCard> &cards = accounts()->cards();
        for (qsizetype i = 0; i < cards.size(); ++i) {
            if (cards.at(i).email == email)
                return cards.at(i);
        }
        return {};
    }

private slots:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _service = std::make_unique<DemoService>();
        // On failure the message carries the output of the service process, joined line by line.
        QVERIFY2(_service->start(), qPrintable(_service->process.output.join(u'\n')));
        AppDependencies dependencies = profileDependencies(*_dir, _service->baseUrl(), u"en"_s);
        _app = std::make_unique<OndrelMailApp>(std::move(dependencies));
        // The QML below reads OndrelApp.context, so the instance is registered and signed in
        // before any component is created.
        OndrelMailApp::setInstance(_app.get());
        _service->signIn(*_app);

        _view = std::make_unique<QQuickView>();
        OndrelMailApp::prepareEngine(_view->engine());
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->resize(1100, 800);
        // The screen on a stack of its own, as the workspace pushes it.
        QQmlComponent stack(_view->engine());
        stack.setData("import QtQuick\nimport QtQuick.Controls\nimport Ondrel.App\nimport Ondrel.Accounts\n"
                      "StackView { initialItem: AccountsScreen { id: screen; context: OndrelApp.context; "
                      "onClosed: closedCount += 1 }\n"
                      "  property int closedCount: 0 }\n",
            QUrl(u"qrc:/accounts_test_stack.qml"_s));
        QVERIFY2(stack.isReady(), qPrintable(stack.errorString()));
        auto *root = qobject_cast<QQuickItem *>(stack.create());
        QVERIFY(root);
        // A component created by hand has no visual parent, and the view's resize mode acts only
        // on its own root object. The stack is therefore attached to the content item, where
        // item() searches, and sized explicitly.
        root->setParentItem(_view->contentItem());
        root->setSize(QSizeF(1100, 800));
        _view->show();
        _view->requestActivate();
        // Items get active focus only in an active window, and type() depends on that focus.
        QVERIFY(QTest::qWaitForWindowActive(_view.get()));
    }

    // The view goes first because its items use the app, and the app goes before the service it
    // talks to. The instance pointer is cleared while the app still exists, so it never dangles.
    void cleanup()
    {
        _view.reset();
        OndrelMailApp::setInstance(nullptr);
        _app.reset();
        _service.reset();
    }

    void connectRepairAndDisconnect()
    {
        QTRY_VERIFY(accounts());
        QTRY_COMPARE(accounts()->bodyState(), AccountsScreenState::BodyState::List);
        // The signed-in account may already have mailboxes, so later counts are compared with this
        // number and not with fixed values.
        const qsizetype before = accounts()->cards().size();

        // Connect a custom-domain mailbox with a password the server rejects.
        click(u"addMailboxButton"_s);
        QTRY_VERIFY(item(u"addAccountScreen"_s));
        type(u"chooseEmailField"_s, u"anna@corp-mail.example"_s);
        QTRY_VERIFY(item(u"atIcon"_s) && item(u"atIcon"_s)->isVisible());
        QTest::keyClick(_view.get(), Qt::Key_Return);
        auto *wizard = item(u"addAccountScreen"_s)->property("screenState").value<AddAccountScreenState *>();
        QVERIFY(wizard);
        QTRY_COMPARE(wizard->step(), 1);
        // No known service matches the domain, so the generic provider is chosen and the IMAP host
        // is guessed as "imap." plus the domain.
        QCOMPARE(wizard->provider().id, u"other"_s);
        QVERIFY(item(u"guessedNotice"_s)->isVisible());
        QCOMPARE(wizard->servers()->imapHost(), u"imap.corp-mail.example"_s);
        // The cursor went to the password field after the step was drawn.
        QTRY_VERIFY(item(u"passwordField"_s)->hasActiveFocus());
        type(u"passwordField"_s, u"wrong-password"_s);
        QTest::keyClick(_view.get(), Qt::Key_Return);

        // The wizard closes, the list is read again and polling follows the state.
        QTRY_VERIFY(!item(u"addAccountScreen"_s));
        // The new card shows up only after the list has been read again, hence the retry; its
        // status is then checked at once, before polling can move it on.
        QTRY_COMPARE(accounts()->cards().size(), before + 1);
        QCOMPARE(card(u"anna@corp-mail.example"_s).status, u"connecting"_s);
        QVERIFY(accounts()->polling());
        // The verdict on the password arrives through polling, which can take longer than the
        // default retry time, so up to 20 seconds are allowed. Polling must stop once no mailbox
        // is connecting.
        QTRY_COMPARE_WITH_TIMEOUT(card(u"anna@corp-mail.example"_s).status, u"auth_error"_s, 20000);
        QVERIFY(!accounts()->polling());

        // Repair through the password dialog: blank does nothing, then a good password.
        const QString id = card(u"anna@corp-mail.example"_s).accountId;
        QQuickItem *annaCard = item(u"accountCard_"_s + id);
        QVERIFY(annaCard);
        // Searched inside this card only, since other cards can hold a button with the same name.
        QQuickItem *fix = findItem(annaCard, u"fixConnectionButton"_s);
        QVERIFY(fix && fix->isVisible());
        const QPoint fixCentre = fix->mapToScene(QPointF(fix->width() / 2, fix->height() / 2)).toPoint();
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, fixCentre);
        QTRY_VERIFY(item(u"repairPasswordField"_s) && item(u"repairPasswordField"_s)->hasActiveFocus());
        QTest::qWait(300); // the dialog has settled where it is drawn
        cancelComesFirst(u"repairCancel"_s, u"repairConfirm"_s);
        type(u"repairPasswordField"_s, u"   "_s);
        QTest::keyClick(_view.get(), Qt::Key_Return);
        // There is no event to wait for when nothing should happen, so a short fixed wait gives a
        // wrong reaction time to appear.
        QTest::qWait(50);
        QVERIFY(item(u"repairPasswordField"_s)->isVisible());
        // Once the dialog closes, item() may no longer find the field. The guarded pointer keeps
        // access to it and turns null if the field is destroyed, which the later check would
        // report.
        QPointer<QQuickItem> repairField = item(u"repairPasswordField"_s);
        type(u"repairPasswordField"_s, u"good-app-password"_s);
        QTest::keyClick(_view.get(), Qt::Key_Return);
        QTRY_COMPARE(card(u"anna@corp-mail.example"_s).status, u"connecting"_s);
        QVERIFY(accounts()->polling());
        QTRY_COMPARE_WITH_TIMEOUT(card(u"anna@corp-mail.example"_s).status, u"ok"_s, 20000);
        QVERIFY(!accounts()->polling());
        // The dialog released what was typed.
        QVERIFY(repairField);
        QCOMPARE(repairField->property("text").toString(), QString());

        // Disconnect: cancelling asks nothing of the service, confirming removes the card.
        annaCard = item(u"accountCard_"_s + id);
        QQuickItem *disconnect = findItem(annaCard, u"disconnectButton"_s);
        QVERIFY(disconnect);
        // Kept for both rounds: the first click ends in cancelling, the second in confirming, and
        // the card has not moved in between.
        const QPoint disconnectCentre
            = disconnect->mapToScene(QPointF(disconnect->width() / 2, disconnect->height() / 2)).toPoint();
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, disconnectCentre);
        QTRY_VERIFY(item(u"disconnectCancel"_s) && item(u"disconnectCancel"_s)->isVisible());
        QTest::qWait(300);
        cancelComesFirst(u"disconnectCancel"_s, u"disconnectConfirm"_s);
        click(u"disconnectCancel"_s);
        QTest::qWait(300);
        // An empty busy id together with the unchanged count shows that no disconnect was started.
        QCOMPARE(accounts()->busyAccountId(), QString());
        QCOMPARE(accounts()->cards().size(), before + 1);

        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, disconnectCentre);
        QTRY_VERIFY(item(u"disconnectConfirm"_s) && item(u"disconnectConfirm"_s)->isVisible());
        QTest::qWait(300); // the dialog has settled where it is drawn
        click(u"disconnectConfirm"_s);
        // Back to the starting count, with no card left busy and no error text.
        QTRY_COMPARE(accounts()->cards().size(), before);
        QCOMPARE(accounts()->busyAccountId(), QString());
        QCOMPARE(accounts()->errorText(), QString());
    }
};

QTEST_MAIN(TestAccountsScreenUi)
#include "test_accounts_screen_ui.moc"
