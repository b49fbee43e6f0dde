/*
 * Keeps a process-wide table from random token to page, hands each request to the page its host
 * names, and builds the one profile that the views of a QML engine share. A page enters the table
 * through add and leaves it through remove; requestStarted looks it up in between. The web engine
 * must know the scheme before the first profile exists, so registration runs at library load and
 * mailHtmlProfile repeats it as a no-op.
 */
#include "mail_html_scheme.h"

#include "html_mail_page.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWebEngineProfile>
#include <QRandomGenerator>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

using namespace Qt::StringLiterals;

namespace {

// The pointers are weak: a page destroyed without remove reads as null, and its requests are
// refused.
QHash<QString, QPointer<HtmlMailPage>> &pages()
{
    static QHash<QString, QPointer<HtmlMailPage>> registered;
    return registered;
}

} // namespace

void registerMailHtmlScheme()
{
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(QByteArrayLiteral("ondrel-mail"));
        // Host syntax leaves the address an authority of a host alone, which is where
        // requestStarted finds the token.
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // Not local (local pages get file access) and not secure (secure
        // pages would block the mail's plain-http images).
        scheme.setFlags({});
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    Q_UNUSED(registered);
}

// The library registers the scheme as it loads: that is before any view, so
// before the engine's first profile.
Q_CONSTRUCTOR_FUNCTION(registerMailHtmlScheme)

MailHtmlSchemeHandler::MailHtmlSchemeHandler(QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
{
}

QString MailHtmlSchemeHandler::add(HtmlMailPage *page)
{
    QString token;
    do {
        quint64 words[2];
        QRandomGenerator::system()->fillRange(words);
        // Two 64-bit words are 16 bytes, so a token is 32 lower-case hex digits. QUrl lowers host
        // names, so a token with capitals would not be found again.
        token = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
    } while (pages().contains(token));
    pages().insert(token, page);
    return token;
}

void MailHtmlSchemeHandler::remove(const QString &token)
{
    pages().remove(token);
}

void MailHtmlSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    const QPointer<HtmlMailPage> page = pages().value(url.host());
    if (!page || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    page->serve(job);
}

QQuickWebEngineProfile *mailHtmlProfile(QQmlEngine *engine)
{
    if (!engine)
        return nullptr;
    static const QString name = u"ondrelMailHtmlProfile"_s;
    // Found again by object name among the engine's own children, so a second view gets the first
    // one's profile.
    if (auto *existing = engine->findChild<QQuickWebEngineProfile *>(name, Qt::FindDirectChildrenOnly))
        return existing;
    registerMailHtmlScheme();
    // No storage name: nothing of it is written to disk.
    auto *profile = new QQuickWebEngineProfile(engine);
    profile->setObjectName(name);
    profile->setOffTheRecord(true);
    profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    profile->installUrlSchemeHandler(QByteArrayLiteral("ondrel-mail"), new MailHtmlSchemeHandler(profile));
    return profile;
}
