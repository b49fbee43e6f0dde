/*
 * Switches the interface language at run time. setLanguage refills the map that QML binds to, the
 * list of language choices, the layout direction and Qt's own translators, and emits
 * languageChanged last, so that its handlers find everything already switched. The constructor
 * runs this once for English. QML gets an instance registered from C++: setInstance has to come
 * before create.
 */
#include "core/text/app_texts.h"

#include "core/stores/locale_store.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJSEngine>
#include <QLibraryInfo>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace {

AppTexts *s_instance = nullptr;

// The file suffixes of Qt's translations for each language of the table.
QStringList toolkitTranslationNames(const QString &language)
{
    if (language == u"zh")
        return { u"zh_CN"_s };
    // Order matters, as the first suffix that loads for a catalog is used: the Brazilian file goes
    // before plain "pt".
    if (language == u"pt")
        return { u"pt_BR"_s, u"pt"_s };
    return { language };
}

} // namespace

AppTexts::AppTexts(QObject *parent)
    : QObject(parent)
{
    setLanguage(u"en"_s);
}

AppTexts::~AppTexts()
{
    if (s_instance == this)
        s_instance = nullptr;
    for (const auto &translator : _translators)
        QCoreApplication::removeTranslator(translator.get());
}

void AppTexts::_updateLanguageChoices()
{
    // This name is worded in the current language, so the list has to be rebuilt after _language
    // changes.
    QList<LanguageChoice> choices { { QString(), appText(_language, u"systemLanguage") } };
    for (const QString &code : LocaleStore::supportedLanguages())
        choices.append({ code, LocaleStore::nativeName(code) });
    _languageChoices.setRows(choices);
}

void AppTexts::setInstance(AppTexts *texts)
{
    s_instance = texts;
}

AppTexts *AppTexts::create(QQmlEngine *engine, QJSEngine *)
{
    Q_ASSERT(s_instance);
    s_instance->_engine = engine;
    // Without this the QML engine could take ownership and delete an object that C++ code holds.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QString AppTexts::resolveLanguage(const std::optional<QString> &chosen, const QStringList &systemLanguages)
{
    // An unsupported choice is not an error; the system's languages then decide.
    if (chosen && LocaleStore::isSupported(*chosen))
        return *chosen;
    for (const QString &tag : systemLanguages) {
        // Both "pt-BR" and "pt_BR" become "pt"; "iw-IL" becomes "iw", which the next step turns
        // into "he".
        const QString code = tag.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
        const QString canonical = canonicalLanguageCode(code).toString();
        if (LocaleStore::isSupported(canonical))
            return canonical;
    }
    return u"en"_s;
}

bool AppTexts::isRightToLeft(const QString &language)
{
    return language == u"ar";
}

void AppTexts::setLanguage(const QString &language)
{
    if (language == _language)
        return;
    _language = language;
    // All at once: inserting key by key rebuilds the map's meta-object each
    // time, which made the first fill cost about 100 ms.
    QVariantHash texts;
    const QStringList keys = appTextKeys();
    texts.reserve(keys.size());
    for (const QString &key : keys)
        texts.insert(key, appText(_language, key));
    _texts.insert(texts);
    _updateLanguageChoices();
    // Only a GUI application has a layout direction; the cast is also null when no application
    // exists yet.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    _loadToolkitTranslations();
    emit languageChanged();
}

void AppTexts::_loadToolkitTranslations()
{
    if (!QCoreApplication::instance())
        return;
    for (const auto &translator : _translators)
        QCoreApplication::removeTranslator(translator.get());
    _translators.clear();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString &catalog : { u"qtbase"_s, u"qtdeclarative"_s }) {
        for (const QString &suffix : toolkitTranslationNames(_language)) {
            auto translator = std::make_unique<QTranslator>();
            // A catalog that does not load is skipped, leaving the toolkit's source texts in
            // place.
            if (translator->load(catalog + u'_' + suffix, folder)) {
                QCoreApplication::installTranslator(translator.get());
                _translators.push_back(std::move(translator));
                break;
            }
        }
    }
    // Once, after all translators are swapped, so that qsTr bindings are evaluated again with the
    // new set.
    if (_engine)
        _engine->retranslate();
}
