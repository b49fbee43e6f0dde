#pragma once

// The HTML of a message, laid out and painted in the client's own process
// (MailHtmlContainer). The item is as tall as the laid-out document
// (implicitHeight), so the enclosing reading pane scrolls it; only the part of
// it near the pane's visible area is painted (HtmlMailPaintArea). It loads
// the message's inline images through the reading pane's attachment
// downloads and remote images through its own network access, selects and
// copies text, and hands followed links to openLink under the mail link rule.
// A document that cannot be laid out or painted is not shown: failed turns
// true and the reading pane's readable text stands in for it.

#include "features/reading/html/mail_html_container.h"
#include "features/reading/html/mail_html_document.h"

#include "features/reading/reading_pane_content.h"

#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class HtmlMailPaintArea;
class QNetworkAccessManager;
class QNetworkReply;

class HtmlMailView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ReadingPaneContent *content READ content WRITE setContent NOTIFY contentChanged)
    // The height of the laid-out document; 0 when nothing is shown.
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY layoutChanged)
    // Whether the current message's document is laid out.
    Q_PROPERTY(bool loaded READ loaded NOTIFY layoutChanged)
    // Whether the current message's document could not be laid out or painted.
    Q_PROPERTY(bool failed READ failed NOTIFY layoutChanged)
    // The inline or remote images still loading.
    Q_PROPERTY(int pendingImages READ pendingImages NOTIFY imagesChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    // The link under the pointer, and the title or alt text of what is under it.
    Q_PROPERTY(QString hoveredLink READ hoveredLink NOTIFY hoverChanged)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY hoverChanged)

public:
    // Remote images larger than this are not shown.
    static constexpr qint64 maxRemoteImageBytes = 10 * 1024 * 1024;

    explicit HtmlMailView(QQuickItem *parent = nullptr);
    ~HtmlMailView() override;

    ReadingPaneContent *content() const { return _content; }
    void setContent(ReadingPaneContent *content);
    qreal contentHeight() const { return _contentHeight; }
    bool loaded() const { return _loaded; }
    bool failed() const { return _failed; }
    int pendingImages() const;
    bool hasSelection() const { return _container.hasSelection(); }
    QString hoveredLink() const { return _hoveredLink; }
    QString toolTip() const { return _toolTip; }

    // The selected text, or every text of the document when nothing is.
    Q_INVOKABLE QString selectedText() const;
    Q_INVOKABLE void copy();
    Q_INVOKABLE void selectAll();
    // The link at a point of the item (empty when none), and copying a link.
    Q_INVOKABLE QString linkAt(qreal x, qreal y) const;
    Q_INVOKABLE void copyLink(const QString &link);

    // Paints the part of the document inside clip (item coordinates).
    void paintDocument(QPainter *painter, const QRectF &clip);

signals:
    void contentChanged();
    void layoutChanged();
    void imagesChanged();
    void selectionChanged();
    void hoverChanged();
    void openLink(const QString &url);
    // A right click (or the menu key) at a point of the item; link is the
    // link there, if any.
    void contextMenuRequested(qreal x, qreal y, const QString &link);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private Q_SLOTS:
    void _updatePaintArea();

private:
    struct Download
    {
        enum class State
        {
            Pending,
            Ready,
            Failed
        };
        State state = State::Pending;
        QImage image;
    };

    void _rebuild();
    void _release();
    void _build();
    void _relayout();
    void _fail();
    void _imageRequested(const QString &source);
    QCoro::Task<> _download(int index, quint64 generation);
    void _inlineSettled(int index, QImage image);
    void _loadRemote(const QString &source);
    void _remoteSettled(const QString &source, QImage image);
    void _linkActivated(const QString &url);
    void _watchFlickable();
    void _setHover(const QString &link, const QString &toolTip);
    static QImage _decoded(const QByteArray &bytes, const QString &declaredType);

    QPointer<ReadingPaneContent> _content;
    std::optional<MailMessage> _message;
    std::optional<MailHtmlDocument> _document;
    std::vector<Download> _downloads; // parallel to _document->inlineAttachments()
    // Finished downloads of this view by attachment id, so that a message shown
    // again is not downloaded again.
    QHash<QString, QImage> _finished;
    QHash<QString, QPointer<QNetworkReply>> _remote;
    MailHtmlContainer _container;
    HtmlMailPaintArea *_paintArea = nullptr;
    QPointer<QQuickItem> _flickable;
    QTimer _rebuildSoon;
    QTimer _spinner;
    quint64 _generation = 0;
    qreal _contentHeight = 0;
    bool _loaded = false;
    bool _failed = false;
    bool _complete = false;
    QString _hoveredLink;
    QString _toolTip;
    // Pointer state: where the press was, whether it became a drag.
    QPointF _pressPoint;
    MailHtmlContainer::TextPosition _selectionAnchor;
    bool _pressed = false;
    bool _dragging = false;
};
