/*
 * Turns successive pages of inbox rows into at most one piece of news per look, then into
 * notification text. next() compares a page with the ids and newest time kept from earlier looks
 * and updates both as it goes, so bringsUnseenUnread() has to be asked first.
 * NewMailNotificationText::of() needs only the resulting news and a language, not the remembered
 * state.
 */
#include "core/messages/new_mail_announcement.h"

#include "core/mail/mail_display.h"
#include "core/text/app_text.h"

#include <QLocale>

#include <algorithm>

bool NewMailAnnouncement::bringsUnseenUnread(const QList<MessageListItem> &inboxPage) const
{
    return _seeded && std::any_of(inboxPage.cbegin(), inboxPage.cend(), [this](const MessageListItem &row) {
        return !row.isRead && !_known.contains(row.id);
    });
}

std::optional<NewMailNews> NewMailAnnouncement::next(
    const QList<MessageListItem> &inboxPage, bool windowActive)
{
    const bool firstLook = !_seeded;
    // Kept apart because the loop moves _newest forward. With 10:00 known and a page of 10:05 then
    // 10:02, comparing with the moving value would drop the 10:02 row.
    const std::optional<QDateTime> newestBefore = _newest;
    _seeded = true;

    QList<const MessageListItem *> fresh;
    for (const MessageListItem &row : inboxPage) {
        // Read before the insert, which also learns read rows, so one marked unread later is not
        // news.
        const bool known = _known.contains(row.id);
        _known.insert(row.id);
        if (row.sentAt && (!_newest || *row.sentAt > *_newest))
            _newest = row.sentAt;
        if (known || row.isRead || firstLook)
            continue;
        // A row without a time, or with exactly the newest known time, passes.
        if (newestBefore && row.sentAt && *row.sentAt < *newestBefore)
            continue;
        // A page may carry a row twice.
        if (std::any_of(fresh.cbegin(), fresh.cend(),
                [&](const MessageListItem *seen) { return seen->id == row.id; }))
            continue;
        fresh.append(&row);
    }
    if (fresh.isEmpty() || windowActive)
        return std::nullopt;

    // Newest first, whatever order the page came in (rows without a time last).
    std::stable_sort(fresh.begin(), fresh.end(), [](const MessageListItem *a, const MessageListItem *b) {
        // Two rows without times compare as equal, so the stable sort leaves them in page order.
        if (!a->sentAt || !b->sentAt)
            return a->sentAt.has_value() && !b->sentAt.has_value();
        return *a->sentAt > *b->sentAt;
    });
    NewMailNews news;
    news.count = int(fresh.size());
    news.messageId = fresh.first()->id;
    if (news.count == 1)
        news.subject = fresh.first()->subject;
    QStringList distinct;
    for (const MessageListItem *row : fresh) {
        const QString name = senderName(row->fromAddress);
        if (!name.isEmpty() && !distinct.contains(name))
            distinct.append(name);
    }
    // Five distinct names give three here and a moreSenders of 2; with two names, the max keeps it
    // at 0.
    news.senders = distinct.mid(0, maxSenders);
    news.moreSenders = int(std::max<qsizetype>(0, distinct.size() - maxSenders));
    return news;
}

void NewMailAnnouncement::reset()
{
    _seeded = false;
    _known.clear();
    _newest.reset();
}

NewMailNotificationText NewMailNotificationText::of(const NewMailNews &news, QStringView language)
{
    if (news.count == 1) {
        const QString subject = news.subject.trimmed();
        // value(0) yields an empty summary when the sender had no name, where indexing an empty
        // list would be invalid.
        return { news.senders.value(0), subject.isEmpty() ? appText(language, u"noSubject") : subject };
    }
    // A name that holds a comma ("Smith, Anna") is quoted the language's
    // way, so the list cannot read as two senders.
    const QLocale locale(language.toString());
    QStringList names;
    for (const QString &name : news.senders)
        names.append(name.contains(u',') || name.contains(u'\u060C') ? locale.quoteString(name) : name);
    const QString senders = names.join(u", ");
    QString body = senders;
    if (news.moreSenders > 0)
        body = appText(language, u"newMailSendersMore",
            { { QStringLiteral("senders"), senders },
                { QStringLiteral("count"), QString::number(news.moreSenders) } });
    return { appPluralText(language, u"newMailCount", news.count), body };
}
