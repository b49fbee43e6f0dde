/*
 * Keeps the chosen interface language in step between memory and the preferences, admitting only
 * codes from one fixed list. load() fills the member from the stored value and setLocale() changes
 * both; each then emits changed(), on which the QML properties depend. Neither coroutine awaits
 * anything.
 */
#include "core/stores/locale_store.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {
constexpr auto localeKey = "app_locale"_L1;
} // namespace

const QStringList &LocaleStore::supportedLanguages()
{
    static const QStringList codes{u"en"_s, u"ru"_s, u"es"_s, u"fr"_s, u"pt"_s, u"zh"_s,
                                   u"hi"_s, u"bn"_s, u"id"_s, u"et"_s, u"ar"_s};
    return codes;
}

QString LocaleStore::nativeName(const QString &code)
{
    static const QHash<QString, QString> names{
        {u"en"_s, u"English"_s},   {u"ru"_s, u"Русский"_s},          {u"es"_s, u"Español"_s},
        {u"fr"_s, u"Français"_s},  {u"pt"_s, u"Português"_s},        {u"zh"_s, u"中文"_s},
        {u"hi"_s, u"हिन्दी"_s},     {u"bn"_s, u"বাংলা"_s},            {u"id"_s, u"Bahasa Indonesia"_s},
        {u"et"_s, u"Eesti"_s},     {u"ar"_s, u"العربية"_s},
    };
    return names.value(code);
}

LocaleStore::LocaleStore(QSettings &preferences, QObject *parent)
    : QObject(parent)
    , _preferences(preferences)
{
}

QCoro::Task<> LocaleStore::load()
{
    const QVariant stored = _preferences.value(localeKey);
    // A value of another type or an unlisted code, say "de", counts as no choice, so the system
    // language applies; the stored entry itself stays.
    const QString code = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    _locale = isSupported(code) ? std::optional<QString>(code) : std::nullopt;
    _loaded = true;
    emit changed();
    co_return;
}

QCoro::Task<> LocaleStore::setLocale(std::optional<QString> code)
{
    if (!code) {
        _preferences.remove(localeKey);
        _preferences.sync();
        _locale.reset();
    } else if (isSupported(*code)) {
        _preferences.setValue(localeKey, *code);
        _preferences.sync();
        // Moved last, since setValue() above still reads the code. An unlisted code enters neither
        // branch and leaves the current choice in place.
        _locale = std::move(code);
    }
    emit changed();
    co_return;
}
