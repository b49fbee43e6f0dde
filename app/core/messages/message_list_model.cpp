/*
 * Turns message rows into the values a list delegate draws. data() works out names, times,
 * headings and category labels when asked and keeps none of them, so whatever changes their inputs
 * has to emit dataChanged for the roles concerned. Language and clock live together in _time,
 * which the label roles share; the rows themselves are held in _rows and replaced through
 * setItems().
 */
#include "core/messages/message_list_model.h"

#include "core/text/app_text.h"
#include "core/mail/mail_intelligence.h"
#include "core/mail/mail_provider_info.h"

using namespace Qt::StringLiterals;

QString snippetLine(const QString &snippet)
{
    QString line;
    line.reserve(snippet.size());
    bool pendingSpace = false;
    for (const QChar c : snippet) {
        if (mail_text::isSpace(c.unicode())) {
            // The blank is only noted here and written when another character follows, which drops
            // white space at both ends: "  Hi \n there " becomes "Hi there".
            pendingSpace = !line.isEmpty();
            continue;
        }
        if (pendingSpace)
            line.append(u' ');
        pendingSpace = false;
        line.append(c);
    }
    return line;
}

// Labels start in English with the current clock, until setLanguage() brings another language.
MessageListModel::MessageListModel(QObject *parent)
    : KeyedListModel(parent)
    , _time(TimeLabelContext::current(u"en"_s))
{
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const MessageListItem &item = _rows[index.row()];
    switch (role) {
    case IdRole:
        return item.id;
    case FromAddressRole:
        return item.fromAddress;
    case SubjectRole:
        return item.subject;
    case SnippetRole:
        return item.snippet;
    case IsReadRole:
        return item.isRead;
    case SentAtRole:
        return item.sentAt ? QVariant(*item.sentAt) : QVariant(QDateTime());
    case AccountIdRole:
        return item.accountId.value_or(QString());
    case AccountEmailRole:
        return item.accountEmail.value_or(QString());
    case HasAttachmentsRole:
        return item.hasAttachments;
    case CategoryRole:
        return item.category;
    case SenderNameRole:
        return senderName(item.fromAddress);
    case ListTimeRole:
        return mailListTime(_time, item.sentAt);
    case DayLabelRole:
        // Turning day groups off empties the value but keeps the role, so the view's section role
        // need not change.
        return _dayGroups ? mailDayLabel(_time, item.sentAt) : QString();
    case SnippetTextRole:
        return snippetLine(item.snippet);
    case CategoryTitleRole:
        if (item.category.isEmpty())
            return QString();
        // The primary category takes its own short inbox label; other keys go through
        // categoryTitle().
        return item.category == u"primary" ? appText(_time.language, u"inboxShort")
                                           : categoryTitle(_time.language, item.category);
    case CategoryIconRole:
        return categoryIcon(item.category);
    case MailboxTitleRole:
        if (!item.accountEmail || item.accountEmail->isEmpty())
            return QString();
        return mailProviderForAccount(u"custom"_s, *item.accountEmail).title;
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    // QML delegates reach the roles by these names, so a new role needs an entry here and a
    // renamed one a matching change in QML.
    return {
        {IdRole, "messageId"},
        {FromAddressRole, "fromAddress"},
        {SubjectRole, "subject"},
        {SnippetRole, "snippet"},
        {IsReadRole, "isRead"},
        {SentAtRole, "sentAt"},
        {AccountIdRole, "accountId"},
        {AccountEmailRole, "accountEmail"},
        {HasAttachmentsRole, "hasAttachments"},
        {CategoryRole, "category"},
        {SenderNameRole, "senderName"},
        {ListTimeRole, "listTime"},
        {DayLabelRole, "dayLabel"},
        {SnippetTextRole, "snippetText"},
        {CategoryTitleRole, "categoryTitle"},
        {CategoryIconRole, "categoryIcon"},
        {MailboxTitleRole, "mailboxTitle"},
    };
}

void MessageListModel::setItems(const QList<MessageListItem> &items)
{
    // The count follows on its own (see CountedListModel).
    updateRows(items);
}

void MessageListModel::setDayGroups(bool on)
{
    if (on == _dayGroups)
        return;
    _dayGroups = on;
    // An empty model has no first or last index to report. With three rows the range runs from 0
    // to 2.
    if (!_rows.isEmpty())
        emit dataChanged(index(0), index(int(_rows.size()) - 1), {DayLabelRole});
    emit dayGroupsChanged();
}

void MessageListModel::setLanguage(const QString &language)
{
    if (language == _time.language)
        return;
    _time.language = language;
    // These three roles pass the language on when their text is made. A further role that does so
    // has to be added here, or its rows keep the old language.
    if (!_rows.isEmpty())
        emit dataChanged(index(0), index(int(_rows.size()) - 1),
                         {ListTimeRole, DayLabelRole, CategoryTitleRole});
}

void MessageListModel::refreshTimeLabels()
{
    // A context set by setTimeContext() is left alone, yet the rows are still told to read their
    // labels again.
    if (!_fixedTime) {
        // Carries the chosen language over, since the whole context is replaced and not just its
        // clock.
        const QString language = _time.language;
        _time = TimeLabelContext::current(language);
    }
    if (!_rows.isEmpty())
        emit dataChanged(index(0), index(int(_rows.size()) - 1), {ListTimeRole, DayLabelRole});
}

void MessageListModel::setTimeContext(const TimeLabelContext &context)
{
    _time = context;
    // Has to be set before the refresh, which would otherwise replace the given context with the
    // current time.
    _fixedTime = true;
    refreshTimeLabels();
}

int MessageListModel::rowOf(const QString &id) const
{
    // An empty id counts as no message, even if a row's own id is empty.
    if (id.isEmpty())
        return -1;
    // A plain walk from the top, so the cost grows with the number of rows.
    for (qsizetype row = 0; row < _rows.size(); ++row)
        if (_rows[row].id == id)
            return int(row);
    return -1;
}
