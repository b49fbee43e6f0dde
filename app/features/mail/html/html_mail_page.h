#pragma once

// What the HTML view of a message needs besides the web view itself: the
// address of the message's page, the page and its inline images served
// through the private scheme, and the rules for navigation and links. The
// view (HtmlMailBody.qml) binds to it and asks it before any navigation.

#include "mail_html_document.h"

#include "features/mail/reading_pane.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

#include <QQuickItem>
#include <QQuickWebEngineProfile>
class QWebEngineUrlRequestJob;

class HtmlMailPage : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(ReadingPaneContent *content READ content WRITE setContent NOTIFY contentChanged)
    // The page of the current message; empty when there is none.
    Q_PROPERTY(QUrl documentUrl READ documentUrl NOTIFY documentChanged)
    Q_PROPERTY(QQuickWebEngineProfile *profile READ profile CONSTANT)

public:
    explicit HtmlMailPage(QObject *parent = nullptr);
    ~HtmlMailPage() override;

    ReadingPaneContent *content() const { return _content; }
    void setContent(ReadingPaneContent *content);
    QUrl documentUrl() const { return _documentUrl; }
    QQuickWebEngineProfile *profile();

    // Whether the web view may go to this address: only the message's own page
    // in the main frame. A link the user followed is handed to openLink when
    // the link rule allows it; the view itself never leaves the message.
    Q_INVOKABLE bool acceptNavigation(const QUrl &url, int navigationType, bool mainFrame);
    // A request for a new window or tab (a link with a target, a middle
    // click): never a window; the link goes to openLink when allowed.
    Q_INVOKABLE void linkActivated(const QUrl &url);
    // A script, run in the view's isolated world, that answers the vertical
    // position of the element an in-document anchor names (-1 when none).
    Q_INVOKABLE QString anchorPositionScript(const QUrl &url) const;
    // Scrolls the nearest enclosing flickable so that y (in item's
    // coordinates) comes to the top.
    Q_INVOKABLE void revealInScrollArea(QQuickItem *item, qreal y) const;
    // Hands a vertical wheel turn over item (at x, y in its coordinates) to
    // the nearest enclosing flickable; false when there is none, or when the
    // turn is horizontal or a zoom (Ctrl), which the page handles itself.
    Q_INVOKABLE bool scrollEnclosingArea(QQuickItem *item, qreal x, qreal y, QPoint angleDelta, QPoint pixelDelta,
                                         int modifiers, bool inverted) const;

    // Answers a request for this view's address (called by the scheme handler).
    void serve(QWebEngineUrlRequestJob *job);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void contentChanged();
    void documentChanged();
    void openLink(const QString &url);

private:
    struct Download
    {
        enum class State
        {
            Idle,
            Pending,
            Ready,
            Failed
        };
        State state = State::Idle;
        QByteArray contentType;
        QByteArray bytes;
        std::vector<QPointer<QWebEngineUrlRequestJob>> waiting;
    };
    struct Result
    {
        bool ok = false;
        QByteArray contentType;
        QByteArray bytes;
    };

    void _rebuild();
    void _release();
    void _startDownloads();
    QCoro::Task<> _download(int index, quint64 generation);
    void _finish(int index, Result result);
    bool _allSettled() const;
    void _answerDocuments();
    void _answerImage(QWebEngineUrlRequestJob *job, int index);
    static Result _checked(const MailAttachment &attachment, QByteArray bytes);

    QPointer<ReadingPaneContent> _content;
    std::optional<MailMessage> _message;
    std::optional<MailHtmlDocument> _document;
    std::vector<Download> _downloads; // parallel to _document->inlineAttachments()
    // Finished downloads of this view by attachment id, so that a message shown
    // again is not downloaded again.
    QHash<QString, Result> _finished;
    std::vector<QPointer<QWebEngineUrlRequestJob>> _documentJobs;
    QTimer _documentWait;
    QString _token;
    QUrl _documentUrl;
    quint64 _generation = 0;
    bool _complete = false;
};
