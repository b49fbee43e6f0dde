/*
 * Holds one selection over the message list and carries its message from the repository to the
 * pane's content. Selecting a row stores its id, drops the old message, then fetches the new one
 * in a coroutine and marks it read if it was unread. Rows are addressed through the list's visible
 * model, while the selection is kept by id, so it survives a change of row order. After a
 * suspension each coroutine checks that the reader still exists, and select also that its
 * generation is still current. State changes are announced by changed, outcomes of downloads and
 * failed read marks by notice.
 */
#include "features/reading/message_reader.h"

#include "core/ui/app_context.h"
#include "core/text/app_text.h"
#include "core/mail/attachment_saving.h"
#include "core/html/mail_html.h"
#include "core/network/mail_repository.h"
#include "core/platform/url_launcher.h"
#include "core/messages/message_list_state.h"

#include <QUrl>

using namespace Qt::StringLiterals;

MessageReader::MessageReader(MessageListState &list, QObject *parent)
    : QObject(parent)
    , _list(list)
{
    // The selection's row lives in the list: its read state follows the list.
    connect(&_list, &MessageListState::changed, this, &MessageReader::changed);
    QPointer<MessageReader> self(this);
    // The captures belong to the lambda object, not to the coroutine's frame, so self is read only
    // before the suspension; what the download needs is copied into locals or comes in as a
    // parameter.
    _content.setAttachmentLoader([self](MailAttachment attachment) -> QCoro::Task<QByteArray> {
        if (!self)
            throw std::runtime_error("the workspace is gone");
        MailRepository *repository = self->_repo();
        const QString id = attachment.id;
        co_return co_await repository->downloadAttachment(id, attachment.sizeBytes);
    });
}

MessageReader::~MessageReader() = default;

void MessageReader::setContext(AppContext *context)
{
    _context = context;
}

void MessageReader::setLanguage(const QString &language)
{
    _content.setTimeContext(TimeLabelContext::current(language));
    emit changed();
}

QString MessageReader::_language() const
{
    return AppContext::languageOf(_context);
}

// The selecting, marking and saving coroutines call this inside their try blocks, so an exception
// thrown here is reported like a failed request.
MailRepository *MessageReader::_repo() const
{
    return AppContext::requireRepository(_context);
}

// The failure is stored, not its text, so the wording follows the language in force at each call.
QString MessageReader::error() const
{
    return _error ? failureText(*_error, _language()) : QString();
}

std::optional<MessageListItem> MessageReader::selectedItem() const
{
    return _selectedId ? _list.row(*_selectedId) : std::nullopt;
}

bool MessageReader::selectedItemRead() const
{
    const std::optional<MessageListItem> item = selectedItem();
    return item && item->isRead;
}

void MessageReader::selectRow(int row)
{
    const MessageListModel *model = _list.visibleModel();
    if (row >= 0 && row < model->count())
        select(model->items().at(row));
}

void MessageReader::toggleReadRow(int row)
{
    const MessageListModel *model = _list.visibleModel();
    if (row >= 0 && row < model->count()) {
        const MessageListItem item = model->items().at(row);
        setRead(item, !item.isRead);
    }
}

void MessageReader::toggleSelectedRead()
{
    if (const std::optional<MessageListItem> item = selectedItem())
        setRead(*item, !item->isRead);
}

void MessageReader::toggleHtml()
{
    _showHtml = !_showHtml;
    emit changed();
}

void MessageReader::moveSelection(int delta)
{
    const QList<MessageListItem> &rows = _list.visibleModel()->items();
    if (rows.isEmpty())
        return;
    // Stays -1 when nothing is selected or the selected message is not among the visible rows; any
    // delta then goes to the first row.
    qsizetype current = -1;
    if (_selectedId) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].id == *_selectedId) {
                current = i;
                break;
            }
        }
    }
    // With 5 rows and row 3 current, a delta of 4 gives 7, clamped to 4. Another step down gives 4
    // again, equal to the current row, so the message is not fetched anew.
    const qsizetype target = current < 0 ? 0 : std::clamp<qsizetype>(current + delta, 0, rows.size() - 1);
    if (target != current)
        select(rows[target]);
}

void MessageReader::openLink(const QString &link)
{
    // In-document anchors stay with the view that shows them.
    if (link.startsWith(u'#') || !isAllowedMailLink(link))
        return;
    // Parsed as a browser would: characters a strict parser refuses ('|',
    // braces, a stray '%', as tracking links carry them) are percent-encoded,
    // and in a web address's authority and path a backslash is a slash.
    QString text = link.trimmed();
    const bool web = text.startsWith(u"http:"_s, Qt::CaseInsensitive)
        || text.startsWith(u"https:"_s, Qt::CaseInsensitive);
    if (web) {
        for (qsizetype i = 0; i < text.size() && text[i] != u'?' && text[i] != u'#'; ++i)
            if (text[i] == u'\\')
                text[i] = u'/';
    }
    const QUrl url(text, QUrl::TolerantMode);
    // Only web addresses must have a host; a mailto link has none and still passes.
    if (!url.isValid() || url.isRelative() || (web && url.host().isEmpty()))
        return;
    if (UrlLauncher *launcher = _context ? _context->urlLauncher() : nullptr)
        launcher->open(url);
}

void MessageReader::saveAttachment(int row)
{
    // The row of the pane's attachment list (inline parts are not listed).
    const std::optional<MailAttachment> attachment = _content.listedAttachment(row);
    if (attachment && attachment->downloadable)
        _downloadAttachment(*attachment);
}

QCoro::Task<> MessageReader::_downloadAttachment(MailAttachment attachment)
{
    QPointer<MessageReader> self(this);
    const QString folder = _context ? _context->downloadFolder() : attachmentTargetFolder();
    std::optional<Failure> failure;
    try {
        MailRepository *repository = _repo();
        const QString id = attachment.id;
        const QByteArray bytes = co_await repository->downloadAttachment(id, attachment.sizeBytes);
        // When the reader went away during the download, nothing is written to disk and no notice
        // is sent.
        if (!self)
            co_return;
        const AttachmentSaveResult saved = saveAttachmentFile(folder, attachment.filename, bytes);
        if (saved.error.isEmpty()) {
            emit notice(appText(_language(), u"fileSaved") + u": "_s + saved.path);
            co_return;
        }
        failure = Failure::local(
            saved.error, { { u"path"_s, saved.errorPath } }, Failure::Action::SaveAttachment);
    } catch (...) {
        failure = Failure::ofCurrent(Failure::Action::SaveAttachment);
    }
    if (self)
        emit notice(failureText(*failure, _language()));
}

void MessageReader::_setSelectedMessage(std::optional<MailMessage> message)
{
    // The pane's content is rebuilt here, where the message changes, not on
    // every notification.
    _selectedMessage = std::move(message);
    _content.setMessage(_selectedMessage);
}

// Raising the generation makes a select still waiting for its message return without filling the
// emptied pane.
void MessageReader::clear()
{
    ++_selectGeneration;
    _selectedId.reset();
    _setSelectedMessage(std::nullopt);
    _showHtml = false;
    _error.reset();
    _loading = false;
    emit changed();
}

// Takes the item by value, since a reference into the list's rows could dangle across a
// suspension. If A is selected as generation 1 and B as 2 before A's reply, A's coroutine finds 1
// != 2 and leaves B's state alone.
QCoro::Task<> MessageReader::select(MessageListItem item)
{
    const int generation = ++_selectGeneration;
    _selectedId = item.id;
    _setSelectedMessage(std::nullopt);
    _showHtml = false;
    _error.reset();
    _loading = true;
    emit changed();

    QPointer<MessageReader> self(this);
    std::optional<Failure> failure;
    try {
        MailMessage message = co_await _repo()->getMessage(item.id);
        if (!self || generation != _selectGeneration)
            co_return;
        _setSelectedMessage(std::move(message));
        // Shows the message before the read mark is sent; _loading stays set until that request
        // ends too.
        emit changed();
        if (!item.isRead)
            co_await setRead(item, true);
    } catch (...) {
        failure = Failure::ofCurrent(Failure::Action::OpenMessage);
    }
    // Checked again because the selection may have changed during setRead, or before a failure
    // arrived; an outdated failure must not appear under another message.
    if (!self || generation != _selectGeneration)
        co_return;
    if (failure)
        _error = failure;
    _loading = false;
    emit changed();
}

// Handles its own request failures with a notice, so a failed mark does not turn into an open
// error in select. The list's row changes only after the repository call succeeds, hence needs no
// rollback.
QCoro::Task<> MessageReader::setRead(MessageListItem item, bool read)
{
    QPointer<MessageReader> self(this);
    try {
        co_await _repo()->setMessageRead(item.id, read);
    } catch (...) {
        if (self)
            emit notice(failureText(Failure::ofCurrent(Failure::Action::MarkRead), _language()));
        co_return;
    }
    if (!self)
        co_return;
    _list.setRowRead(item.id, read);
}
