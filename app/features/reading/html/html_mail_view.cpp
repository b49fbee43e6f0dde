/*
 * Shows an HTML mail as a laid-out document with images, links and text selection. _rebuild takes
 * the message from the content and starts the inline downloads, _build renders it into _container,
 * and _relayout measures it and sets the implicit height. Images that settle later start the
 * _rebuildSoon timer, which runs _build again. Drawing is left to the child _paintArea, which
 * _updatePaintArea keeps around the part the enclosing flickable shows. _generation ties running
 * downloads to the current message: _release raises it, and results carrying an older number are
 * dropped.
 */
#include "features/reading/html/html_mail_view.h"

#include "features/reading/html/html_mail_paint_area.h"

#include "core/html/mail_html.h"

#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QStyleHints>
#include <QThreadStorage>

#include <algorithm>
#include <exception>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// The layout engine places words left to right and breaks lines only at
// spaces: a right-to-left script would read backwards, and Chinese, Japanese
// or Thai would not wrap. Such a message shows as readable text, which the
// toolkit lays out with full bidirectional and line-break rules.
bool needsScriptLayout(QStringView html)
{
    // A single matching character anywhere in the source, markup included, decides. U+05D0 falls
    // in the first range; "é", U+00E9, falls in none. On true, _rebuild creates no document and
    // marks the view as failed.
    for (const QChar c : html) {
        const char16_t u = c.unicode();
        if ((u >= 0x0590 && u <= 0x08FF) || (u >= 0xFB1D && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFC))
            return true; // Hebrew, Arabic, Syriac, Thaana, NKo and their presentation forms
        if ((u >= 0x0E00 && u <= 0x0EFF) || (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF))
            return true; // Thai, Lao, kana, CJK ideographs
    }
    return false;
}

// The slot number in _downloads follows the prefix; _build writes it and _imageRequested reads it
// back.
constexpr auto inlinePrefix = "ondrel-inline:"_L1;
constexpr auto brokenSource = "ondrel-broken:"_L1;
// A document taller than this is taken for a layout gone wrong.
constexpr int tallestDocument = 400000;
// Decoded images larger than this (in MiB) are not shown.
constexpr int imageAllocationLimitMiB = 128;

// Decoded once and shared by the views. The picture has twice the pixels per side and a pixel
// ratio of 2, so it still measures brokenSize while staying sharp on dense screens.
QImage brokenIcon()
{
    static const QImage icon = [] {
        QImageReader reader(u":/qt/qml/Ondrel/MailHtml/broken_image.svg"_s);
        reader.setScaledSize(QSize(MailHtmlContainer::brokenSize, MailHtmlContainer::brokenSize) * 2);
        QImage image = reader.read();
        image.setDevicePixelRatio(2);
        return image;
    }();
    return icon;
}

// The network access remote images go through: no cookies kept or sent, no
// credentials, no cache on disk, redirects only to equally safe addresses.
QNetworkAccessManager *imageNetwork()
{
    // A network manager may be used only in the thread it was created in, hence one per thread.
    // The storage owns it and deletes it when the thread ends.
    static QThreadStorage<QNetworkAccessManager *> managers;
    if (!managers.hasLocalData()) {
        auto *manager = new QNetworkAccessManager;
        manager->setCookieJar(nullptr);
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        managers.setLocalData(manager);
    }
    return managers.localData();
}

// The search starts at the parent and goes by class name, because the flickable's C++ class is not
// public in Qt. Derived types such as ListView match too; without one the result is null.
QQuickItem *enclosingFlickable(QQuickItem *item)
{
    for (QQuickItem *ancestor = item ? item->parentItem() : nullptr; ancestor;
         ancestor = ancestor->parentItem())
        if (ancestor->inherits("QQuickFlickable"))
            return ancestor;
    return nullptr;
}

} // namespace

HtmlMailView::HtmlMailView(QQuickItem *parent)
    : QQuickItem(parent)
    , _paintArea(new HtmlMailPaintArea(this))
{
#if defined(__GLIBC__)
    // Large blocks (the picture the view paints into, its texture) are mapped
    // on their own and given back when freed. Left to itself the allocator
    // raises that limit once such a block is freed and keeps every later one
    // in its heap, so each view opened and closed would leave the client
    // larger; the limit stays at the allocator's initial one. Set for the
    // whole process, but only once a message view exists: set at start, it
    // made every large block of the first frames a mapping of its own and
    // the sign-in page some 35 ms slower to appear.
    [[maybe_unused]] static const bool largeBlocksMapped = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
#endif
    // The view itself draws nothing; the child paint area holds the picture.
    setFlag(ItemHasContents, false);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptHoverEvents(true);
    setActiveFocusOnTab(true);
    // Decoded when a broken image is first drawn, not with every view.
    _container.setBrokenIcon(std::function<QImage()>(brokenIcon));
    _container.imageRequested = [this](const QString &source) { _imageRequested(source); };
    _container.anchorClicked = [this](const QString &url) { _linkActivated(url); };
    // Starting the timer again while it waits does not add a second run, so many settled images
    // lead to one _build.
    _rebuildSoon.setSingleShot(true);
    _rebuildSoon.setInterval(0);
    connect(&_rebuildSoon, &QTimer::timeout, this, &HtmlMailView::_build);
    _spinner.setInterval(50);
    connect(&_spinner, &QTimer::timeout, this, [this] {
        static int angle = 0;
        // 30 degrees every 50 ms make a full turn in 12 steps, or 600 ms; 330 wraps to 0.
        angle = (angle + 30) % 360;
        _container.setSpinnerAngle(angle);
        _paintArea->update();
    });
}

HtmlMailView::~HtmlMailView()
{
    _release();
}

// Before componentComplete() the new content is only stored and connected; the build then happens
// there. The old content is disconnected so that its changes no longer rebuild this view.
void HtmlMailView::setContent(ReadingPaneContent *content)
{
    if (_content == content)
        return;
    if (_content)
        disconnect(_content, nullptr, this, nullptr);
    _content = content;
    if (_content)
        connect(_content, &ReadingPaneContent::changed, this, &HtmlMailView::_rebuild);
    emit contentChanged();
    if (_complete)
        _rebuild();
}

void HtmlMailView::componentComplete()
{
    QQuickItem::componentComplete();
    _complete = true;
    // The flickable is looked up before the build, so the first layout already knows which part of
    // the document is in sight.
    _watchFlickable();
    _rebuild();
}

// Counts unsettled inline slots and remote replies that still exist. A reply leaves _remote before
// its result is announced, so listeners of imagesChanged see the reduced number.
int HtmlMailView::pendingImages() const
{
    int pending = int(std::count_if(_downloads.begin(), _downloads.end(),
        [](const Download &download) { return download.state == Download::State::Pending; }));
    for (const QPointer<QNetworkReply> &reply : _remote)
        if (reply)
            ++pending;
    return pending;
}

void HtmlMailView::_release()
{
    // A waiting _download cannot be cancelled, so it is outdated instead: when it resumes it finds
    // another generation and stops.
    ++_generation;
    for (const QPointer<QNetworkReply> &reply : std::as_const(_remote))
        if (reply) {
            // abort() emits finished at once. Disconnecting first keeps the finished handler out
            // of this loop, and so the reply has to be scheduled for deletion here.
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    _remote.clear();
    _downloads.clear();
}

void HtmlMailView::_rebuild()
{
    std::optional<MailMessage> message;
    if (_content && _content->message())
        message.emplace(*_content->message());
    // A message with a blank HTML body is treated like no message: the view is empty but not
    // failed.
    if (!message || message->bodyHtml.trimmed().isEmpty())
        message.reset();
    // An unchanged message keeps its document, layout and selection. If it has no document because
    // creating one failed, the comparison is false and the attempt is made again.
    if (message == _message && (_document.has_value() == message.has_value()))
        return;
    _release();
    _message = message;
    _document.reset();
    _container.resetImages();
    _failed = false;
    if (_message) {
        try {
            if (!needsScriptLayout(_message->bodyHtml))
                _document.emplace(_message->bodyHtml, _message->attachments);
        } catch (const std::exception &) {
            _document.reset();
        }
        if (_document) {
            // The slots must exist before the loop below, because _download runs at once up to its
            // first real wait and may settle its slot within the call.
            _downloads.resize(std::size_t(_document->inlineAttachments().size()));
            const QList<MailAttachment> &attachments = _document->inlineAttachments();
            for (int index = 0; index < int(_downloads.size()); ++index) {
                const MailAttachment &attachment = attachments.at(index);
                // _finished outlives a change of message, so an attachment seen before is not
                // loaded again. A null image in it records a failure, and attachments without an
                // id are not looked up.
                const auto known
                    = attachment.id.isEmpty() ? _finished.cend() : _finished.constFind(attachment.id);
                if (known != _finished.cend()) {
                    _downloads[std::size_t(index)].state
                        = known->isNull() ? Download::State::Failed : Download::State::Ready;
                    _downloads[std::size_t(index)].image = *known;
                    continue;
                }
                _download(index, _generation);
            }
        } else {
            _failed = true;
        }
    }
    _build();
    emit imagesChanged();
}

void HtmlMailView::_build()
{
    // This build covers a waiting one, so the timer need not fire as well.
    _rebuildSoon.stop();
    // Setting a document drops the selection, so whether there was one is noted first and the
    // change reported afterwards.
    const bool hadSelection = _container.hasSelection();
    if (!_document || _failed) {
        _container.setDocument(QByteArray());
        _loaded = false;
        _contentHeight = 0;
        setImplicitHeight(0);
        emit layoutChanged();
        if (hadSelection)
            emit selectionChanged();
        _paintArea->update();
        return;
    }
    MailHtmlDocument::Addresses addresses;
    // Slot 2 gets the inline prefix followed by 2. These addresses are what the container later
    // asks for through _imageRequested.
    addresses.image = [](int index) { return QString(inlinePrefix + QString::number(index)); };
    addresses.brokenImage = brokenSource;
    addresses.failed
        = [this](int index) { return _downloads[std::size_t(index)].state == Download::State::Failed; };
    // Settled inline images are known before the document asks for them.
    for (int index = 0; index < int(_downloads.size()); ++index) {
        const Download &download = _downloads[std::size_t(index)];
        if (download.state == Download::State::Ready)
            _container.setImage(
                inlinePrefix + QString::number(index), MailHtmlContainer::ImageState::Ready, download.image);
    }
    try {
        // A document the container refuses and an exception while rendering end the same way, in
        // _fail().
        if (!_container.setDocument(_document->render(addresses))) {
            _fail();
            return;
        }
    } catch (...) {
        _fail();
        return;
    }
    // Keeps paintDocument() from drawing the new document before _relayout() has measured it.
    _loaded = false;
    _relayout();
    if (hadSelection)
        emit selectionChanged();
}

void HtmlMailView::_relayout()
{
    if (!_container.hasDocument() || _failed)
        return;
    int height = 0;
    try {
        // An item not yet sized has width 0; the layout is still given at least 1.
        height = _container.layout(std::max(1, int(width())));
    } catch (...) {
        _fail();
        return;
    }
    // A height of 400000 is still accepted, 400001 is not.
    if (height < 0 || height > tallestDocument) {
        _fail();
        return;
    }
    _contentHeight = height;
    _loaded = true;
    // The parent may answer with a new height for this item. geometryChange() lays out again only
    // for a new width, so this does not loop.
    setImplicitHeight(height);
    emit layoutChanged();
    if (_container.hasPendingImages())
        _spinner.start();
    else
        _spinner.stop();
    _updatePaintArea();
    // Needed even after the call above, which returns early when the band still fits although its
    // content has changed.
    _paintArea->update();
}

// _failed stays set until _rebuild() clears it, so later calls of _relayout() and paintDocument()
// do nothing in the meantime.
void HtmlMailView::_fail()
{
    _container.setDocument(QByteArray());
    _failed = true;
    _loaded = false;
    _contentHeight = 0;
    _spinner.stop();
    setImplicitHeight(0);
    emit layoutChanged();
    _paintArea->update();
}

void HtmlMailView::paintDocument(QPainter *painter, const QRectF &clip)
{
    // The clip and the painter are in the view's coordinates, with the document's top at 0.
    // Without a finished layout nothing is drawn.
    if (_failed || !_loaded)
        return;
    try {
        _container.paint(painter, clip);
    } catch (...) {
        // Not from inside painting: the scene graph is not to be changed here.
        QMetaObject::invokeMethod(this, &HtmlMailView::_fail, Qt::QueuedConnection);
    }
}

// ---- images -----------------------------------------------------------------

void HtmlMailView::_imageRequested(const QString &source)
{
    using State = MailHtmlContainer::ImageState;
    if (source == brokenSource) {
        _container.setImage(source, State::Failed);
        return;
    }
    if (source.startsWith(inlinePrefix)) {
        bool ok = false;
        const int index = source.mid(inlinePrefix.size()).toInt(&ok);
        // Text that is not a number, or a number without a slot, fails here instead of reading
        // past the end of _downloads.
        if (!ok || index < 0 || std::size_t(index) >= _downloads.size()) {
            _container.setImage(source, State::Failed);
            return;
        }
        const Download &download = _downloads[std::size_t(index)];
        if (download.state == Download::State::Ready)
            _container.setImage(source, State::Ready, download.image);
        else if (download.state == Download::State::Failed)
            _container.setImage(source, State::Failed);
        // A slot still loading gets no answer now. _inlineSettled() starts a new build, which
        // hands the image to the container.
        return;
    }
    if (!isAllowedMailImage(source)) {
        _container.setImage(source, State::Failed);
        return;
    }
    if (source.startsWith(u"data:"_s, Qt::CaseInsensitive)) {
        // In "data:image/png;base64,AAAA" the comma is at 21, and the 16 characters from 5 on are
        // the header "image/png;base64". Without a comma the payload is empty, decodes to a null
        // image and is reported as failed.
        const qsizetype comma = source.indexOf(u',');
        const QString header = source.mid(5, comma - 5);
        const QByteArray payload = comma < 0 ? QByteArray() : source.mid(comma + 1).toLatin1();
        // Percent escapes are undone before base64, since characters such as "+" and "=" may be
        // written as %2B and %3D.
        const QByteArray bytes = header.endsWith(u";base64"_s, Qt::CaseInsensitive)
            ? QByteArray::fromBase64(QByteArray::fromPercentEncoding(payload))
            : QByteArray::fromPercentEncoding(payload);
        const QImage image = _decoded(bytes, header.section(u';', 0, 0));
        _container.setImage(source, image.isNull() ? State::Failed : State::Ready, image);
        return;
    }
    _loadRemote(source);
}

QCoro::Task<> HtmlMailView::_download(int index, quint64 generation)
{
    const QPointer<HtmlMailView> self(this);
    const QPointer<ReadingPaneContent> content = _content;
    // Copied, because _document may be replaced while the download is awaited.
    const MailAttachment attachment = _document->inlineAttachments().at(index);
    QImage image;
    if (content) {
        try {
            QCoro::Task<QByteArray> task = content->loadAttachment(attachment);
            const QByteArray bytes = co_await std::move(task);
            image = _decoded(bytes, attachment.contentType);
        } catch (...) {
            // A failed download shows the broken-image icon.
        }
    }
    // After the wait the view may be gone or show another message. Returning here also keeps the
    // late image out of _finished.
    if (!self || self->_generation != generation)
        co_return;
    if (!attachment.id.isEmpty())
        self->_finished.insert(attachment.id, image);
    self->_inlineSettled(index, std::move(image));
}

void HtmlMailView::_inlineSettled(int index, QImage image)
{
    if (index < 0 || std::size_t(index) >= _downloads.size())
        return;
    Download &download = _downloads[std::size_t(index)];
    // The state is taken from the image before the next line moves it away.
    download.state = image.isNull() ? Download::State::Failed : Download::State::Ready;
    download.image = std::move(image);
    emit imagesChanged();
    // Laid out again with the image's own size (or the broken icon and its
    // tooltip) once the event loop is free: several downloads settling at
    // once cost one layout.
    _rebuildSoon.start();
}

// Returns a null image for empty, unreadable or oversized data; callers read that as a failure.
QImage HtmlMailView::_decoded(const QByteArray &bytes, const QString &declaredType)
{
    if (bytes.isEmpty())
        return QImage();
    // QBuffer needs a non-const array. The copy shares its data with the original and must live as
    // long as the reader.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(imageAllocationLimitMiB);
    // The declared type alone is enough to choose the SVG reader, for data whose format is not
    // recognised from its bytes.
    if (declaredType.contains(u"svg"_s, Qt::CaseInsensitive) || reader.format() == "svg")
        reader.setFormat("svg");
    // Applies the orientation stored in the picture, so photographs are not shown lying on their
    // side.
    reader.setAutoTransform(true);
    return reader.read();
}

void HtmlMailView::_loadRemote(const QString &source)
{
    const QUrl url(source, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty()) {
        _container.setImage(source, MailHtmlContainer::ImageState::Failed);
        return;
    }
    QNetworkRequest request(url);
    // These settings go with the single request: no cookies or stored credentials are used, and
    // the answer is not saved to a cache.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(30000);
    request.setRawHeader("Accept", "image/*");
    QNetworkReply *reply = imageNetwork()->get(request);
    _remote.insert(source, reply);
    const quint64 generation = _generation;
    // The size is limited while data arrives. An unknown total is reported as -1 and does not
    // trigger the limit; the received count still does. Aborting leads to finished with an error,
    // so the image counts as failed.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        if (received > maxRemoteImageBytes || total > maxRemoteImageBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, source, generation] {
        reply->deleteLater();
        if (generation != _generation)
            return;
        QImage image;
        if (reply->error() == QNetworkReply::NoError) {
            // Reads one byte more than allowed to tell the cases apart: a body of exactly the
            // limit passes, a longer one yields limit + 1 bytes and is dropped.
            const QByteArray bytes = reply->read(maxRemoteImageBytes + 1);
            if (bytes.size() <= maxRemoteImageBytes)
                image = _decoded(bytes, reply->header(QNetworkRequest::ContentTypeHeader).toString());
        }
        _remote.remove(source);
        _remoteSettled(source, std::move(image));
    });
    emit imagesChanged();
}

// The image goes to the container at once, but its own size takes effect with the build the timer
// starts.
void HtmlMailView::_remoteSettled(const QString &source, QImage image)
{
    _container.setImage(source,
        image.isNull() ? MailHtmlContainer::ImageState::Failed : MailHtmlContainer::ImageState::Ready, image);
    emit imagesChanged();
    _rebuildSoon.start();
}

// ---- links, selection, pointer ----------------------------------------------

void HtmlMailView::_linkActivated(const QString &url)
{
    const QString text = url.trimmed();
    if (text.startsWith(u'#')) {
        // "#part%202" looks for the anchor "part 2". An unknown anchor gives a negative position
        // and the click does nothing.
        const int top = _container.anchorTop(QUrl::fromPercentEncoding(text.mid(1).toUtf8()));
        QQuickItem *flickable = enclosingFlickable(this);
        if (top < 0 || !flickable)
            return;
        // Content item, origin and heights are read as properties by name, since the flickable is
        // known here only as a QQuickItem.
        auto *contentItem = flickable->property("contentItem").value<QQuickItem *>();
        if (!contentItem)
            return;
        const qreal target = mapToItem(contentItem, QPointF(0, top)).y();
        const qreal originY = flickable->property("originY").toReal();
        const qreal contentHeight = flickable->property("contentHeight").toReal();
        // With origin 0, content 2000 and a pane of 600 the highest position is 1400, so an anchor
        // at 1800 scrolls to 1400. For content shorter than the pane the maximum keeps this at the
        // origin, so clamp() gets a valid range.
        const qreal highest = originY + std::max<qreal>(0, contentHeight - flickable->height());
        flickable->setProperty("contentY", std::clamp(target, originY, highest));
        return;
    }
    if (!isAllowedMailLink(text) || !parseMailUri(text))
        return;
    emit openLink(text);
}

// Without a selection this is the text of the whole document, whereas copy() then leaves the
// clipboard alone.
QString HtmlMailView::selectedText() const
{
    return _container.hasSelection() ? _container.selectedText() : _container.allText();
}

void HtmlMailView::copy()
{
    if (!_container.hasSelection())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(_container.selectedText());
}

void HtmlMailView::selectAll()
{
    _container.selectAll();
    // Platforms with a separate selection clipboard, such as X11, get the text there; the ordinary
    // clipboard changes only through copy().
    if (QClipboard *clipboard = QGuiApplication::clipboard(); clipboard && clipboard->supportsSelection())
        clipboard->setText(_container.selectedText(), QClipboard::Selection);
    emit selectionChanged();
    _paintArea->update();
}

QString HtmlMailView::linkAt(qreal x, qreal y) const
{
    const QString link = _container.linkAt(QPointF(x, y)).trimmed();
    // Jumps within the document and links that are not allowed come back as an empty text, so the
    // context menu is not offered them.
    return !link.startsWith(u'#') && isAllowedMailLink(link) ? link : QString();
}

void HtmlMailView::copyLink(const QString &link)
{
    if (link.isEmpty())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(link);
}

void HtmlMailView::mousePressEvent(QMouseEvent *event)
{
    const QPointF point = event->position();
    // The right button leaves the selection in place, so the menu can still act on it.
    if (event->button() == Qt::RightButton) {
        forceActiveFocus(Qt::MouseFocusReason);
        emit contextMenuRequested(point.x(), point.y(), linkAt(point.x(), point.y()));
        event->accept();
        return;
    }
    forceActiveFocus(Qt::MouseFocusReason);
    _pressed = true;
    _dragging = false;
    _pressPoint = point;
    // The press point becomes the fixed end of a selection, should the pointer be dragged.
    _selectionAnchor = _container.textPositionAt(point);
    const bool hadSelection = _container.hasSelection();
    _container.clearSelection();
    if (hadSelection) {
        emit selectionChanged();
        _paintArea->update();
    }
    if (_container.mousePress(point))
        _paintArea->update();
    event->accept();
}

void HtmlMailView::mouseMoveEvent(QMouseEvent *event)
{
    if (!_pressed)
        return;
    const QPointF point = event->position();
    // With a drag distance of 10, a move by 3 and 4 counts as 7 and is still a click.
    if (!_dragging
        && (point - _pressPoint).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
        return;
    if (!_dragging) {
        _dragging = true;
        // The document is told that the pointer has left, as the gesture is now a selection.
        _container.mouseLeave();
    }
    _container.setSelection(_selectionAnchor, _container.textPositionAt(point));
    emit selectionChanged();
    _paintArea->update();
}

void HtmlMailView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressed)
        return;
    _pressed = false;
    // A drag returns before mouseRelease() is called, so selecting text that starts on a link does
    // not open it.
    if (_dragging) {
        _dragging = false;
        if (QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard && clipboard->supportsSelection() && _container.hasSelection())
            clipboard->setText(_container.selectedText(), QClipboard::Selection);
        return;
    }
    // A click: the document follows a link under the pointer (on_anchor_click).
    if (_container.mouseRelease(event->position()))
        _paintArea->update();
}

void HtmlMailView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The word under the pointer.
    const MailHtmlContainer::TextPosition at = _container.textPositionAt(event->position());
    if (at.run < 0)
        return;
    // The end is first set far beyond the run, at 1048576, just to read the run's text. Its length
    // then gives the real end: "mail" is selected from 0 to 4.
    _container.setSelection(
        MailHtmlContainer::TextPosition { at.run, 0 }, MailHtmlContainer::TextPosition { at.run, 1 << 20 });
    const QString word = _container.selectedText();
    _container.setSelection(MailHtmlContainer::TextPosition { at.run, 0 },
        MailHtmlContainer::TextPosition { at.run, int(word.size()) });
    emit selectionChanged();
    _paintArea->update();
}

void HtmlMailView::hoverMoveEvent(QHoverEvent *event)
{
    const QPointF point = event->position();
    if (_container.mouseMove(point))
        _paintArea->update();
    const QString cursor = _container.cursor();
    setCursor(cursor == u"pointer"_s ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The container is asked directly here, so the hovered link may also be an in-document jump
    // that linkAt() would leave out.
    _setHover(_container.linkAt(point), _container.toolTipAt(point));
}

void HtmlMailView::hoverLeaveEvent(QHoverEvent *)
{
    if (_container.mouseLeave())
        _paintArea->update();
    unsetCursor();
    _setHover(QString(), QString());
}

void HtmlMailView::_setHover(const QString &link, const QString &toolTip)
{
    // The pointer moves often; listeners are told only when the link or the tooltip differs.
    if (link == _hoveredLink && toolTip == _toolTip)
        return;
    _hoveredLink = link;
    _toolTip = toolTip;
    emit hoverChanged();
}

void HtmlMailView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copy();
        event->accept();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        event->accept();
        return;
    }
    // The Menu key has no pointer position, so the menu opens at the view's corner and without a
    // link.
    if (event->key() == Qt::Key_Menu) {
        emit contextMenuRequested(0, 0, QString());
        event->accept();
        return;
    }
    QQuickItem::keyPressEvent(event);
}

// ---- geometry ---------------------------------------------------------------

void HtmlMailView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    // Widths are compared as whole numbers because _relayout() uses int(width()). From 600.2 to
    // 600.8, or with a new height alone, the layout stays and just the paint area is adjusted.
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A new width is laid out at once, so the old layout is never shown at it.
    if (int(newGeometry.width()) != int(oldGeometry.width()) && _container.hasDocument())
        _relayout();
    else
        _updatePaintArea();
}

void HtmlMailView::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // A new parent may lie in a different flickable, or in none.
    if (change == ItemParentHasChanged && _complete)
        _watchFlickable();
}

void HtmlMailView::_watchFlickable()
{
    QQuickItem *flickable = enclosingFlickable(this);
    if (flickable == _flickable)
        return;
    if (_flickable)
        disconnect(_flickable, nullptr, this, nullptr);
    _flickable = flickable;
    if (_flickable) {
        // Connected by name because the signal belongs to Qt's private flickable class;
        // _updatePaintArea therefore has to remain a slot.
        connect(_flickable, SIGNAL(contentYChanged()), this, SLOT(_updatePaintArea()));
        connect(_flickable, &QQuickItem::heightChanged, this, &HtmlMailView::_updatePaintArea);
    }
    _updatePaintArea();
}

void HtmlMailView::_updatePaintArea()
{
    const qreal documentHeight = _contentHeight;
    QRectF visible(0, 0, width(), documentHeight);
    if (_flickable) {
        // The pane's rectangle in this view's coordinates: scrolled down by 1000, a pane 600 tall
        // shows 1000 to 1600. Without a flickable the whole document counts as visible.
        const QRectF shown
            = mapRectFromItem(_flickable, QRectF(0, 0, _flickable->width(), _flickable->height()));
        visible = QRectF(0, shown.top(), width(), shown.height())
                      .intersected(QRectF(0, 0, width(), documentHeight));
    }
    // Also the case for a document of height 0, or one scrolled out of the pane entirely.
    if (visible.isEmpty()) {
        _paintArea->setVisible(false);
        return;
    }
    _paintArea->setVisible(true);
    // The present band is kept while it has the right width, covers what is visible and is not too
    // tall. The height test makes it shrink after the pane does, and the added 1 allows for
    // rounding.
    const QRectF painted(_paintArea->x(), _paintArea->y(), _paintArea->width(), _paintArea->height());
    if (painted.width() == width() && painted.contains(visible)
        && painted.height() <= visible.height() * 1.5 + 1)
        return;
    // A band of a quarter screen above and below what is shown, so scrolling
    // repaints now and then, not on every step, while the picture and its
    // texture stay at one and a half screens.
    const qreal margin = visible.height() / 4;
    // For 1000 to 1600 the margin is 150 and the band runs from 850 to 1750, so scrolling up to
    // 150 either way needs no repaint. At the top, 0 to 600 gives 0 to 750.
    const qreal top = std::max<qreal>(0, visible.top() - margin);
    const qreal bottom = std::min<qreal>(documentHeight, visible.bottom() + margin);
    _paintArea->setPosition(QPointF(0, top));
    _paintArea->setSize(QSizeF(width(), bottom - top));
    // A band that moved without changing size still shows the old part of the document until it is
    // painted again.
    _paintArea->update();
}
