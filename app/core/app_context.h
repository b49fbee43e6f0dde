#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class MailRepository;
class UrlLauncher;

// What the screens are built on, handed down from the application root: the
// window passes it to each page and the page to its state. It carries the
// mail repository, the system's link opener, where saved attachments go and
// the interface language. States never reach for the root themselves, so a
// test builds a state exactly as the window does, with fakes in the context.
class AppContext : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application root hands its context down.")
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)

public:
    explicit AppContext(QObject *parent = nullptr);
    ~AppContext() override;

    MailRepository *repository() const { return _repository; }
    void setRepository(MailRepository *repository) { _repository = repository; }
    UrlLauncher *urlLauncher() const { return _urlLauncher; }
    void setUrlLauncher(UrlLauncher *launcher) { _urlLauncher = launcher; }

    // The folder attachments are saved in: the one set, else the user's
    // download folder.
    QString downloadFolder() const;
    void setDownloadFolder(const QString &folder) { _downloadFolder = folder; }

    // The interface language ("en", "ar", ...).
    const QString &language() const { return _language; }
    void setLanguage(const QString &language);

signals:
    void languageChanged();

private:
    MailRepository *_repository = nullptr;
    UrlLauncher *_urlLauncher = nullptr;
    QString _downloadFolder;
    QString _language = QStringLiteral("en");
};
