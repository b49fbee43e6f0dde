/*
 * Keeps the chosen interface language in QSettings and mirrors it in memory, where no value means
 * that none is chosen. Both coroutines run through without suspending and emit changed() at the
 * end, even when setLocale() ignored an unsupported code.
 */
#include "locale_store.h"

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

LocaleStore::LocaleStore(QSettings &preferences, QObject *parent)
    : QObject(parent)
    , _preferences(preferences)
{
}

QCoro::Task<> LocaleStore::load()
{
    const QVariant stored = _preferences.value(localeKey);
    // A stored value of another type, or a code not in the list, counts as no choice.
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
        _locale = std::move(code);
    }
    emit changed();
    co_return;
}
