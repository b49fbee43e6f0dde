/*
 * Serves the HTML body of a mail message to a web engine view under a private URL and answers each
 * request from memory. A change of content gives the message a new token, document and address,
 * and starts loading its inline images at once. A request for the document waits until these
 * downloads have settled or a timer runs out; a request for an image waits for its own download.
 * The index of an inline attachment links its download slot and its image address. Links and wheel
 * movement are handed on to the surrounding application.
 */
#include "html_mail_page.h"

#include "mail_html_scheme.h"

#include "core/mail_html.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QWheelEvent>
#include <QWebEngineNavigationRequest>
#include <QWebEngineUrlRequestJob>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// How long the page waits for its inline images before it is shown without
// them; an image that arrives later still appears, only a late failure then
// has no tooltip.
constexpr int documentWaitMs = 3000;

void reply(QWebEngineUrlRequestJob *job, const QByteArray &contentType, const QByteArray &bytes)
{
    // The buffer is a child of the job, so it stays alive exactly as long as the request that
    // reads from it.
    auto *buffer = new QBuffer(job);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(contentType, buffer);
}

QByteArray brokenImageSvg()
{
    // Read once per process; if the resource can't be opened, the empty result is kept as well.
    static const QByteArray svg = [] {
        QFile file(u":/qt/qml/Ondrel/MailHtml/broken_image.svg"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return svg;
}

} // namespace

HtmlMailPage::HtmlMailPage(QObject *parent)
    : QObject(parent)
{
    registerMailHtmlScheme();
    _documentWait.setSingleShot(true);
    _documentWait.setInterval(documentWaitMs);
    connect(&_documentWait, &QTimer::timeout, this, &HtmlMailPage::_answerDocuments);
}

HtmlMailPage::~HtmlMailPage()
{
    // Takes the token out of the scheme handler, which was given a pointer to this object, and
    // fails the requests still open.
    _release();
}

void HtmlMailPage::setContent(ReadingPaneContent *content)
{
    if (_content == content)
        return;
    if (_content)
        disconnect(_content, nullptr, this, nullptr);
    _content = content;
    if (_content)
        connect(_content, &ReadingPaneContent::changed, this, &HtmlMailPage::_rebuild);
    emit contentChanged();
    // Before componentComplete the first build is left to that call, so the initial property
    // values don't each cause one.
    if (_complete)
        _rebuild();
}

void HtmlMailPage::componentComplete()
{
    _complete = true;
    _rebuild();
}

QQuickWebEngineProfile *HtmlMailPage::profile()
{
    return mailHtmlProfile(qmlEngine(this));
}

// Ends everything tied to the current message: its token, the wait and the requests still parked.
// They are failed so that the engine doesn't go on waiting for an answer. The jobs are guarded
// pointers because the engine may have deleted one in the meantime. _finished is kept, so a later
// message can reuse its results.
void HtmlMailPage::_release()
{
    if (!_token.isEmpty())
        MailHtmlSchemeHandler::remove(_token);
    _token.clear();
    // Downloads already running can't be recalled here; the new number makes _download drop their
    // results.
    ++_generation;
    _documentWait.stop();
    for (const QPointer<QWebEngineUrlRequestJob> &job : _documentJobs)
        if (job)
            job->fail(QWebEngineUrlRequestJob::RequestAborted);
    _documentJobs.clear();
    for (Download &download : _downloads)
        for (const QPointer<QWebEngineUrlRequestJob> &job : download.waiting)
            if (job)
                job->fail(QWebEngineUrlRequestJob::RequestAborted);
    _downloads.clear();
}

void HtmlMailPage::_rebuild()
{
    std::optional<MailMessage> message;
    if (_content && _content->message())
        message.emplace(*_content->message());
    // A body of nothing but white space counts as no message, so there is no document and the URL
    // stays empty.
    if (!message || message->bodyHtml.trimmed().isEmpty())
        message.reset();
    // changed() may be emitted without the message being different; rebuilding then would give the
    // page a new address and make it load again.
    if (message == _message && (_document.has_value() == message.has_value()))
        return;
    _release();
    _message = message;
    _document.reset();
    _documentUrl = QUrl();
    if (_message) {
        _document.emplace(_message->bodyHtml, _message->attachments);
        // One slot per inline attachment, in the same order; the slots must exist before
        // _startDownloads and before a request can come in.
        _downloads.resize(std::size_t(_document->inlineAttachments().size()));
        _token = MailHtmlSchemeHandler::add(this);
        _documentUrl = QUrl(QLatin1StringView(mailHtmlSchemeName) + u"://"_s + _token + u"/"_s);
        // The downloads run while the engine starts and the page loads.
        _startDownloads();
    }
    emit documentChanged();
}

// May be called repeatedly: only idle slots are touched, so a running or settled download isn't
// started twice.
void HtmlMailPage::_startDownloads()
{
    if (!_document)
        return;
    const QList<MailAttachment> &attachments = _document->inlineAttachments();
    for (int index = 0; index < int(_downloads.size()); ++index) {
        Download &download = _downloads[std::size_t(index)];
        if (download.state != Download::State::Idle)
            continue;
        const MailAttachment &attachment = attachments.at(index);
        // Results are remembered by attachment id, failures included. An attachment without an id
        // can't be looked up and is loaded anew.
        const auto known = attachment.id.isEmpty() ? _finished.cend() : _finished.constFind(attachment.id);
        if (known != _finished.cend()) {
            download.state = known->ok ? Download::State::Ready : Download::State::Failed;
            download.contentType = known->contentType;
            download.bytes = known->bytes;
            continue;
        }
        download.state = Download::State::Pending;
        _download(index, _generation);
    }
}

QCoro::Task<> HtmlMailPage::_download(int index, quint64 generation)
{
    // The page, its content and the document may go away while the coroutine is suspended, hence
    // the guarded pointers and the copy of the attachment.
    const QPointer<HtmlMailPage> self(this);
    const QPointer<ReadingPaneContent> content = _content;
    const MailAttachment attachment = _document->inlineAttachments().at(index);
    Result result;
    if (content) {
        try {
            QCoro::Task<QByteArray> task = content->loadAttachment(attachment);
            QByteArray bytes = co_await std::move(task);
            result = _checked(attachment, std::move(bytes));
        } catch (...) {
            // A failed download shows the broken-image icon.
        }
    }
    // If the message changed during the download, say from generation 3 to 4, index now means a
    // slot of another message, so the result is dropped.
    if (!self || self->_generation != generation)
        co_return;
    self->_finish(index, std::move(result));
}

// Turns downloaded bytes into an answerable image or a failure. Empty data fails, and so does
// anything but a declared SVG that QImageReader can't decode.
HtmlMailPage::Result HtmlMailPage::_checked(const MailAttachment &attachment, QByteArray bytes)
{
    Result result;
    if (bytes.isEmpty())
        return result;
    const QString declared = attachment.contentType.trimmed().toLower();
    if (declared.contains(u"svg"_s)) {
        // Drawn by the engine as vector graphics (scripts in an image never run).
        result.ok = true;
        result.contentType = QByteArrayLiteral("image/svg+xml");
        result.bytes = std::move(bytes);
        return result;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (reader.read().isNull())
        return result;
    static const QRegularExpression imageType(u"^image/[a-z0-9.+-]+$"_s);
    result.ok = true;
    // The declared type is kept only in its plain form. "image/png" passes, while "image/png;
    // name=a.png" or "application/octet-stream" is replaced by the format detected, giving
    // "image/png" for PNG data.
    if (imageType.match(declared).hasMatch()) {
        result.contentType = declared.toLatin1();
    } else {
        result.contentType = QByteArrayLiteral("image/");
        result.contentType += format;
    }
    result.bytes = std::move(bytes);
    return result;
}

void HtmlMailPage::_finish(int index, Result result)
{
    if (index < 0 || std::size_t(index) >= _downloads.size())
        return;
    Download &download = _downloads[std::size_t(index)];
    const MailAttachment &attachment = _document->inlineAttachments().at(index);
    if (!attachment.id.isEmpty())
        _finished.insert(attachment.id, result);
    // The state must be settled before the waiting requests are answered, since _answerImage would
    // otherwise park them again.
    download.state = result.ok ? Download::State::Ready : Download::State::Failed;
    download.contentType = result.contentType;
    download.bytes = result.bytes;
    std::vector<QPointer<QWebEngineUrlRequestJob>> waiting;
    waiting.swap(download.waiting);
    for (const QPointer<QWebEngineUrlRequestJob> &job : waiting)
        if (job)
            _answerImage(job, index);
    if (_allSettled())
        _answerDocuments();
}

// True also without any inline images, so such a message is served without delay.
bool HtmlMailPage::_allSettled() const
{
    return std::all_of(_downloads.begin(), _downloads.end(), [](const Download &download) {
        return download.state == Download::State::Ready || download.state == Download::State::Failed;
    });
}

// Reached when the last download settles, when the wait ends, or directly from serve. The page is
// rendered once and sent to each request still alive.
void HtmlMailPage::_answerDocuments()
{
    _documentWait.stop();
    std::vector<QPointer<QWebEngineUrlRequestJob>> jobs;
    jobs.swap(_documentJobs);
    if (!_document) {
        for (const QPointer<QWebEngineUrlRequestJob> &job : jobs)
            if (job)
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const QString base = QLatin1StringView(mailHtmlSchemeName) + u"://"_s + _token;
    MailHtmlDocument::Addresses addresses;
    addresses.image = [&base](int index) -> QString { return base + u"/image/"_s + QString::number(index); };
    addresses.brokenImage = base + u"/broken"_s;
    // Only failures known by now are marked; an image still pending keeps its normal address, and
    // its request waits in _answerImage.
    addresses.failed = [this](int index) -> bool {
        return _downloads[std::size_t(index)].state == Download::State::Failed;
    };
    const QByteArray page = _document->render(addresses);
    for (const QPointer<QWebEngineUrlRequestJob> &job : jobs)
        if (job)
            reply(job, QByteArrayLiteral("text/html"), page);
}

// Expects an index already checked against _downloads, as serve and _finish do.
void HtmlMailPage::_answerImage(QWebEngineUrlRequestJob *job, int index)
{
    Download &download = _downloads[std::size_t(index)];
    switch (download.state) {
    case Download::State::Ready:
        reply(job, download.contentType, download.bytes);
        return;
    case Download::State::Failed:
        reply(job, QByteArrayLiteral("image/svg+xml"), brokenImageSvg());
        return;
    case Download::State::Idle:
    case Download::State::Pending:
        // Parked until _finish answers it or _release fails it.
        download.waiting.emplace_back(job);
        _startDownloads();
        return;
    }
}

void HtmlMailPage::serve(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    const QUrl initiator = job->initiator();
    // Requests the view's own page starts come from its origin; the page
    // itself is loaded by the view (no initiator) or reloaded by the page.
    const bool fromPage = initiator.scheme() == QLatin1StringView(mailHtmlSchemeName) && initiator.host() == _token;
    const QString path = url.path();
    if (path == u"/"_s) {
        if (!initiator.isEmpty() && !fromPage) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        if (!_document) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        _documentJobs.emplace_back(job);
        _startDownloads();
        // A second request doesn't restart a running wait: with requests at 0 and 2000 ms, both
        // are answered after 3000 ms at the latest.
        if (_allSettled())
            _answerDocuments();
        else if (!_documentWait.isActive())
            _documentWait.start();
        return;
    }
    if (!fromPage) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (path == u"/broken"_s) {
        reply(job, QByteArrayLiteral("image/svg+xml"), brokenImageSvg());
        return;
    }
    // At most nine digits, so the number fits an int. "/image/2" gives 2, while "/image/02"
    // doesn't match, gives -1 and ends as not found.
    static const QRegularExpression imagePath(u"^/image/(0|[1-9][0-9]{0,8})$"_s);
    const QRegularExpressionMatch match = imagePath.match(path);
    const int index = match.hasMatch() ? match.captured(1).toInt() : -1;
    if (index < 0 || std::size_t(index) >= _downloads.size()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    _answerImage(job, index);
}

// Lets the view load only its own document, with or without a fragment, and not by submitting a
// form. Other navigation is refused; a clicked link goes to linkActivated instead.
bool HtmlMailPage::acceptNavigation(const QUrl &url, int navigationType, bool mainFrame)
{
    if (mainFrame && !_documentUrl.isEmpty() && url.adjusted(QUrl::RemoveFragment) == _documentUrl
        && navigationType != QWebEngineNavigationRequest::FormSubmittedNavigation)
        return true;
    if (navigationType == QWebEngineNavigationRequest::LinkClickedNavigation)
        linkActivated(url);
    return false;
}

// Emits openLink only for a link that passes both the allow check and the parser; others are
// dropped silently.
void HtmlMailPage::linkActivated(const QUrl &url)
{
    if (!url.isValid() || url.adjusted(QUrl::RemoveFragment) == _documentUrl)
        return;
    const QString text = url.toString(QUrl::FullyEncoded);
    if (text.startsWith(u'#') || !isAllowedMailLink(text) || !parseMailUri(text.trimmed()))
        return;
    emit openLink(text);
}

// The script yields the anchor's distance from the top of the document, or -1 if no element has
// that id or name; revealInScrollArea ignores negative values.
QString HtmlMailPage::anchorPositionScript(const QUrl &url) const
{
    if (!url.hasFragment() || url.adjusted(QUrl::RemoveFragment) != _documentUrl)
        return QString();
    const QString name = url.fragment(QUrl::FullyDecoded);
    // JSON quoting keeps quotes and backslashes in the name from breaking out of the script's
    // string. The name is wrapped in an array, and the script takes it out with [0]: "part"
    // becomes ["part"][0].
    const QByteArray literal = QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact);
    return u"(function(n){var e=document.getElementById(n)||document.getElementsByName(n)[0];"
           "return e?e.getBoundingClientRect().top+window.scrollY:-1;})("_s
        + QString::fromUtf8(literal) + u"[0])"_s;
}

namespace {

// Finds the nearest ancestor, not the item itself. The type is compared by class name, which needs
// no private Qt Quick header.
QQuickItem *enclosingFlickable(QQuickItem *item)
{
    for (QQuickItem *ancestor = item ? item->parentItem() : nullptr; ancestor; ancestor = ancestor->parentItem())
        if (ancestor->inherits("QQuickFlickable"))
            return ancestor;
    return nullptr;
}

} // namespace

void HtmlMailPage::revealInScrollArea(QQuickItem *item, qreal y) const
{
    QQuickItem *flickable = enclosingFlickable(item);
    if (!flickable || y < 0)
        return;
    auto *contentItem = flickable->property("contentItem").value<QQuickItem *>();
    if (!contentItem)
        return;
    const qreal target = item->mapToItem(contentItem, QPointF(0, y)).y();
    const qreal originY = flickable->property("originY").toReal();
    const qreal contentHeight = flickable->property("contentHeight").toReal();
    // With originY 0, a content height of 1000 and a view of 600 the limit is 400, so a target of
    // 700 stops there. The maximum with 0 keeps the clamp range valid when the content is shorter
    // than the view.
    const qreal highest = originY + std::max<qreal>(0, contentHeight - flickable->height());
    flickable->setProperty("contentY", std::clamp(target, originY, highest));
}

// Returns true once the event has been sent, whether or not the area moved. Purely horizontal
// movement, Ctrl with the wheel and a missing scroll area return false, leaving the event to the
// caller.
bool HtmlMailPage::scrollEnclosingArea(QQuickItem *item, qreal x, qreal y, QPoint angleDelta, QPoint pixelDelta,
                                       int modifiers, bool inverted) const
{
    if ((angleDelta.y() == 0 && pixelDelta.y() == 0) || (modifiers & Qt::ControlModifier))
        return false;
    QQuickItem *flickable = enclosingFlickable(item);
    if (!flickable)
        return false;
    const QPointF position = item->mapToItem(flickable, QPointF(x, y));
    // sendEvent delivers synchronously and doesn't take ownership, so the event can live on the
    // stack; its position must be in the flickable's coordinates.
    QWheelEvent event(position, item->mapToGlobal(QPointF(x, y)), pixelDelta, angleDelta, Qt::NoButton,
                      Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, inverted);
    QCoreApplication::sendEvent(flickable, &event);
    return true;
}
