/*
 * Lets QML call the sender and category helpers through one singleton named MailDisplay. The
 * object holds no state: each method passes its arguments straight to a free function.
 */
#pragma once

#include "core/mail/mail_display.h"
#include "core/mail/mail_intelligence.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The sender helpers as QML sees them.
class MailDisplayFunctions : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MailDisplay)
    QML_SINGLETON

public:
    using QObject::QObject;

    // The leading :: matters: without it the name finds this method first, and the call would
    // recurse without end.
    Q_INVOKABLE QString senderName(const QString &text) const { return ::senderName(text); }
    Q_INVOKABLE QString senderEmail(const QString &text) const { return ::senderEmail(text); }
    Q_INVOKABLE QString initials(const QString &text) const { return senderInitials(text); }
    Q_INVOKABLE QColor avatarInk(const QString &text, bool dark) const { return senderAvatarInk(text, dark); }
    // A category's icon name and colour (the list filter's keys).
    Q_INVOKABLE QString categoryIcon(const QString &key) const { return ::categoryIcon(key); }
    Q_INVOKABLE QColor categoryColor(const QString &key) const { return ::categoryColor(key); }
};
