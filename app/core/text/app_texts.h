#pragma once

#include "core/text/app_text.h"
#include "core/lists/gadget_list_model.h"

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

// A language the interface can be switched to. Each property is a role of
// AppTexts::languageChoices.
struct LanguageChoice
{
    Q_GADGET
    // The language code; empty for "the system's language".
    Q_PROPERTY(QString code MEMBER code)
    // The language's name in its own script; the system entry's name in the
    // interface language.
    Q_PROPERTY(QString name MEMBER name)

public:
    QString code;
    QString name;

    struct KeyOf
    {
        const QString &operator()(const LanguageChoice &choice) const { return choice.code; }
    };
    bool operator==(const LanguageChoice &) const = default;
};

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
    // The system's language first, then the languages the client speaks, in
    // the order the language lists show them (roles: LanguageChoice).
    Q_PROPERTY(QAbstractItemModel *languageChoices READ languageChoices CONSTANT)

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
    QAbstractItemModel *languageChoices() { return &_languageChoices; }
    const GadgetListModel<LanguageChoice> &languageChoiceRows() const { return _languageChoices; }

    void setLanguage(const QString &language);

    Q_INVOKABLE QString text(const QString &key) const { return appText(_language, key); }

signals:
    void languageChanged();

private:
    void _loadToolkitTranslations();
    void _updateLanguageChoices();

    QString _language;
    QQmlPropertyMap _texts;
    QPointer<QQmlEngine> _engine;
    std::vector<std::unique_ptr<QTranslator>> _translators;
    GadgetListModel<LanguageChoice> _languageChoices;
};
