#pragma once

#include "core/app_text.h"

#include <QObject>
#include <QPointer>
#include <QQmlPropertyMap>
#include <QStringList>
#include <QTranslator>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

// The interface language as QML sees it: every text of the table under its
// key (Texts.t.signIn), the language code, and the reading direction. A change
// of language updates every binding, mirrors the layout for right-to-left
// languages and loads Qt's own translations for its standard controls.
class AppTexts : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Texts)
    QML_SINGLETON
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY languageChanged)
    Q_PROPERTY(QQmlPropertyMap *t READ texts CONSTANT)
    // The languages the client speaks, each {code, name} with the name in its
    // own script, in the order the language lists show them.
    Q_PROPERTY(QVariantList languageNames READ languageNames CONSTANT)

public:
    // No default constructor: QML must use the root's instance (create()).
    explicit AppTexts(QObject *parent);
    ~AppTexts() override;

    static void setInstance(AppTexts *texts);
    static AppTexts *create(QQmlEngine *engine, QJSEngine *);

    // The interface language: the chosen one, else the first of the system's
    // preferred languages that the table has, else English.
    static QString resolveLanguage(const std::optional<QString> &chosen, const QStringList &systemLanguages);
    static bool isRightToLeft(const QString &language);

    const QString &language() const { return _language; }
    bool rightToLeft() const { return isRightToLeft(_language); }
    QQmlPropertyMap *texts() { return &_texts; }
    static QVariantList languageNames();

    void setLanguage(const QString &language);

    Q_INVOKABLE QString text(const QString &key) const { return appText(_language, key); }

signals:
    void languageChanged();

private:
    void _loadToolkitTranslations();

    QString _language;
    QQmlPropertyMap _texts;
    QPointer<QQmlEngine> _engine;
    std::vector<std::unique_ptr<QTranslator>> _translators;
};
