#pragma once

// The private URL scheme the HTML view loads a message from. Each open view
// registers under a random token and is reachable only as
// "ondrel-mail://<token>/": the page itself at "/", its inline images at
// "/image/<n>", the broken-image icon at "/broken". Mail content cannot name
// these addresses (the cleaning drops every unknown scheme), a request for a
// token no live view holds is refused, and a view's images are served only to
// requests its own page starts.

#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

class HtmlMailPage;
class QQmlEngine;
class QQuickWebEngineProfile;

inline constexpr char mailHtmlSchemeName[] = "ondrel-mail";

// Makes the scheme known to the web engine. It must run before the engine
// creates its first profile; the module does it when its library loads.
// Calling it again does nothing.
void registerMailHtmlScheme();

class MailHtmlSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    explicit MailHtmlSchemeHandler(QObject *parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // Registers a view under a fresh random token and returns the token.
    static QString add(HtmlMailPage *page);
    static void remove(const QString &token);
};

// The off-the-record profile all HTML views of an engine share, with the
// scheme handler installed. It lives as long as the engine.
QQuickWebEngineProfile *mailHtmlProfile(QQmlEngine *engine);
