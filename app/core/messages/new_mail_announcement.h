#pragma once

#include "core/network/mail_models.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What one check of the inbox has to tell the user about new mail.
struct NewMailNews
{
    int count = 0; // new unread messages
    QStringList senders; // their distinct senders' names, newest first, at most maxSenders
    int moreSenders = 0; // distinct senders beyond those named
    QString subject; // the subject of the one new message (count 1)
    QString messageId; // the newest new message

    friend bool operator==(const NewMailNews &, const NewMailNews &) = default;
};

// The notification's two lines for some news, in the interface language:
// one message gives its sender and subject, several their number and senders.
struct NewMailNotificationText
{
    QString summary;
    QString body;

    static NewMailNotificationText of(const NewMailNews &news, QStringView language);
    friend bool operator==(const NewMailNotificationText &, const NewMailNotificationText &) = default;
};

// Decides what each look at the inbox's first page announces. It remembers
// the rows it has seen and the newest time among them: the first look only
// learns them; after that, a row is news when it is unread, was not seen
// before and is not older than the newest row already known (an old message
// that a newly connected mailbox brings is not new mail). Nothing is
// announced while the window is active, but the rows are learnt all the same.
class NewMailAnnouncement
{
public:
    static constexpr int maxSenders = 3;

    std::optional<NewMailNews> next(const QList<MessageListItem> &inboxPage, bool windowActive);
    // Whether a page holds an unread row no earlier look has seen, whatever
    // its age or the window's state: the unread count has changed then. Asked
    // before the page is passed to next(); false before the first look.
    bool bringsUnseenUnread(const QList<MessageListItem> &inboxPage) const;
    // A look took place (the rows after it are compared with what it saw).
    bool seeded() const { return _seeded; }
    // Forget everything: the next look only learns again (another user).
    void reset();

private:
    bool _seeded = false;
    QSet<QString> _known;
    std::optional<QDateTime> _newest;
};
