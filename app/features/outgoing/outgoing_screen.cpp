/*
 * Loads the outgoing messages page by page and turns them into rows with finished texts for the
 * list model. A request goes through _load, which waits for the repository, merges the page in
 * _applyPage and then has _rebuildRows make the rows from _items, _expanded and _language. The
 * model holds just these derived rows, so a change to one of the three sources needs a rebuild to
 * become visible. A generation counter decides which of several overlapping requests may still
 * write its result.
 */
#include "features/outgoing/outgoing_screen.h"

#include "core/text/app_text.h"
#include "core/text/failure.h"
#include "core/mail/mail_display.h"
#include "core/network/mail_repository.h"

#include <QPointer>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Unknown states become "pending" here just as outgoingStateLabel gives them the pending text; the
// two lists of states must stay in step, or a row's kind and label would disagree.
QString stateKind(QStringView state)
{
    if (state == u"sent" || state == u"failed" || state == u"uncertain")
        return state.toString();
    return u"pending"_s;
}

// The creation time as a medium-length date of the language, in local time.
QString mediumDate(QStringView language, const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const QString code = appTextColumn(language) == 0 ? u"en"_s : canonicalLanguageCode(language).toString();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(code.toLatin1().constData());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    if (!format)
        return QLocale(code).toString(local.date(), QLocale::ShortFormat);
    // The zone conversion is Qt's; ICU formats the wall-clock date as UTC.
    format->setTimeZone(*icu::TimeZone::getGMT());
    // The local clock reading is relabelled as UTC so that the GMT formatter prints the local day.
    // At UTC+2, 00:30 on 5 March is really 22:30 UTC on 4 March; formatting the true instant would
    // show the 4th.
    const QDateTime wall(local.date(), local.time(), Qt::UTC);
    icu::UnicodeString text;
    format->format(UDate(wall.toMSecsSinceEpoch()), text, status);
    if (U_FAILURE(status))
        return QLocale(code).toString(local.date(), QLocale::ShortFormat);
    // Both sides hold UTF-16. The length is passed because the ICU buffer need not end in a null
    // character.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

QString outgoingStateLabel(QStringView language, QStringView state)
{
    if (state == u"sent")
        return appText(language, u"mailSent");
    if (state == u"failed")
        return appText(language, u"mailFailed");
    if (state == u"uncertain")
        return appText(language, u"mailUncertain");
    return appText(language, u"mailPending");
}

OutgoingRow outgoingRow(const OutgoingMessage &message, QStringView language, bool expanded)
{
    OutgoingRow row;
    row.id = message.id;
    row.title = message.subject.isEmpty() ? appText(language, u"noSubject") : message.subject;
    row.subtitle = message.to.join(u", "_s) + u" · "_s + outgoingStateLabel(language, message.state);
    row.stateKind = stateKind(message.state);
    if (message.createdAt)
        row.createdText = mediumDate(language, *message.createdAt);
    row.bodyText = message.bodyText;
    for (const OutgoingAttachment &attachment : message.attachments)
        row.attachmentLines.append(attachment.filename + u" · "_s + kilobyteSizeLabel(attachment.sizeBytes));
    row.expanded = expanded;
    return row;
}

// ---- OutgoingListModel ----

QVariant OutgoingListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid, foreign and child indexes before the row number is used to read rows().
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OutgoingRow &row = rows().at(index.row());
    switch (role) {
    case MessageIdRole:
        return row.id;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case StateKindRole:
        return row.stateKind;
    case CreatedTextRole:
        return row.createdText;
    case BodyTextRole:
        return row.bodyText;
    case AttachmentLinesRole:
        return row.attachmentLines;
    case ExpandedRole:
        return row.expanded;
    default:
        return {};
    }
}

QHash<int, QByteArray> OutgoingListModel::roleNames() const
{
    return {
        { MessageIdRole, "messageId" },
        { TitleRole, "title" },
        { SubtitleRole, "subtitle" },
        { StateKindRole, "stateKind" },
        { CreatedTextRole, "createdText" },
        { BodyTextRole, "bodyText" },
        { AttachmentLinesRole, "attachmentLines" },
        { ExpandedRole, "expanded" },
    };
}

// ---- OutgoingScreenState ----

OutgoingScreenState::OutgoingScreenState(QObject *parent)
    : QObject(parent)
{
}

void OutgoingScreenState::setContext(AppContext *context)
{
    if (!AppContext::moveTo(_context, context, this, [this] { setLanguage(_context->language()); }))
        return;
    if (context)
        setLanguage(context->language());
    emit contextChanged();
}

OutgoingScreenState::~OutgoingScreenState() = default;

// Row texts are made in the language of the moment, so they are rebuilt here. The error text is
// made when read, and changed() makes the bindings read it again.
void OutgoingScreenState::setLanguage(const QString &language)
{
    if (language == _language)
        return;
    _language = language;
    _rebuildRows();
    emit changed();
}

void OutgoingScreenState::loadMore()
{
    if (_nextCursor)
        _load(false);
}

void OutgoingScreenState::toggleExpanded(const QString &id)
{
    // remove() returns false when the id was not open, and then it is added. None of the
    // properties notified by changed() depends on the open rows, so the rebuild is enough.
    if (!_expanded.remove(id))
        _expanded.insert(id);
    _rebuildRows();
}

QCoro::Task<> OutgoingScreenState::_load(bool refresh)
{
    _lastRefresh = refresh;
    // With two requests running as 1 and 2, the answer to 1 finds the counter at 2 and is dropped,
    // whether it is a page or an error.
    const int generation = ++_generation;
    _loading = true;
    _error.reset();
    emit changed();

    QPointer<OutgoingScreenState> self(this);
    std::optional<Failure> failure;
    try {
        MailRepository *repository = _context ? _context->repository() : nullptr;
        if (!repository)
            throw std::logic_error("the outgoing screen has no mail repository");
        std::optional<QString> cursor;
        // A refresh asks without a cursor. The cursor is replaced only when a page is applied, so
        // a retry after a failed loadMore() asks for the same page.
        if (!refresh)
            cursor = _nextCursor;
        OutgoingPage page = co_await repository->listOutgoing(std::move(cursor));
        if (!self || generation != _generation)
            co_return; // the page is gone, or a newer request owns the list
        _applyPage(std::move(page), refresh);
    } catch (...) {
        failure = Failure::ofCurrent(Failure::Action::LoadOutgoing);
    }
    if (!self || generation != _generation)
        co_return;
    if (failure)
        _error = std::move(failure);
    _loading = false;
    _rebuildRows();
    emit changed();
}

void OutgoingScreenState::_applyPage(OutgoingPage page, bool refresh)
{
    // The old items go only now that the new page has arrived, so a failed refresh leaves the list
    // as it was. _expanded is kept, and rows open before stay open.
    if (refresh)
        _items.clear();
    QSet<QString> seen;
    seen.reserve(_items.size() + page.items.size());
    for (const OutgoingMessage &message : std::as_const(_items))
        seen.insert(message.id);
    for (OutgoingMessage &message : page.items) {
        // The first copy of an id wins: a list of a, b extended by a page of b, c becomes a, b, c,
        // with the older b kept.
        if (seen.contains(message.id))
            continue;
        seen.insert(message.id);
        _items.append(std::move(message));
    }
    _nextCursor = std::move(page.nextCursor);
}

void OutgoingScreenState::_rebuildRows()
{
    QList<OutgoingRow> rows;
    rows.reserve(_items.size());
    for (const OutgoingMessage &message : std::as_const(_items))
        rows.append(outgoingRow(message, _language, _expanded.contains(message.id)));
    _model.setRows(rows);
}
