#pragma once

// Reaching a state the way a user does: clicks where an item stands once it
// has appeared, typing into a field after clicking it, and the sign-in form.

#include "support/quick_find.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <utility>

namespace UserInput {

// Waits until the window has drawn two more frames, so what a test checks
// next is what a user would see.
inline void waitForFrames(QQuickWindow *window)
{
    for (int frame = 0; frame < 2; ++frame) {
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        window->update();
        QVERIFY(swapped.wait(2000));
    }
}

// Clicks an item once it has fully appeared and stands still. Pages fade and
// slide in; every box around the item is opaque once its entrance has ended.
// Positioners place their rows when the window polishes, so the item's place
// is read after a polish and must be the same at two looks in a row.
inline void click(QQuickWindow *window, QQuickItem *target)
{
    QVERIFY(target);
    QVERIFY2(target->isVisible(), qPrintable(target->objectName()));
    QTRY_VERIFY2(
        [target] {
            for (QQuickItem *up = target; up; up = up->parentItem())
                if (up->opacity() < 1.0)
                    return false;
            return true;
        }(),
        qPrintable(target->objectName()));
    const auto centreOf = [target] {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    };
    QPoint centre(-1, -1);
    QTRY_VERIFY2(
        [&] {
            if (!QQuickTest::qWaitForPolish(window))
                return false;
            const QPoint now = centreOf();
            return std::exchange(centre, now) == now;
        }(),
        qPrintable(target->objectName()));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre);
}

// Clicks into a field and types there, one key at a time.
inline void type(QQuickWindow *window, QQuickItem *field, const QString &text)
{
    QVERIFY(field);
    click(window, field);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY2(field->hasActiveFocus(), qPrintable(field->objectName()));
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, c, Qt::NoModifier);
}

// Signs in on the sign-in form with an address and a password, then presses
// Return. The caller waits for what it expects to follow.
inline void signInWithPassword(QQuickWindow *window, const QString &email, const QString &password)
{
    QQuickItem *root = window->contentItem();
    QTRY_VERIFY_WITH_TIMEOUT(findShownItem(root, QStringLiteral("loginScreen")), 10000);
    click(window, findShownItem(root, QStringLiteral("passwordModeButton")));
    if (QTest::currentTestFailed())
        return;
    type(window, findShownItem(root, QStringLiteral("emailField")), email);
    if (QTest::currentTestFailed())
        return;
    type(window, findShownItem(root, QStringLiteral("passwordField")), password);
    if (QTest::currentTestFailed())
        return;
    QTest::keyClick(window, Qt::Key_Return);
}

} // namespace UserInput
