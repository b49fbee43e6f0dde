#pragma once

#include "main/ondrel_mail_app.h"
#include "support/fake_secure_store.h"

#include <QTemporaryDir>

// What a test's client starts with: its preferences and session fallback file
// in `profile`, an in-memory credential store, a fixed (light) system colour
// scheme, the service at `baseUrl` (nothing answers at port 9) and, when
// given, a chosen interface language.
inline AppDependencies profileDependencies(const QTemporaryDir &profile,
                                           const QString &baseUrl = QStringLiteral("http://127.0.0.1:9"),
                                           const QString &language = QString())
{
    AppDependencies dependencies;
    dependencies.preferences
        = std::make_unique<QSettings>(profile.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    if (!language.isEmpty())
        dependencies.preferences->setValue(QStringLiteral("app_locale"), language);
    dependencies.secureStore = std::make_unique<FakeSecureStore>();
    dependencies.fallbackDirectory = profile.filePath(QStringLiteral("ondrel-mail"));
    dependencies.baseUrl = baseUrl;
    dependencies.systemColorScheme = std::make_unique<SystemColorScheme>();
    return dependencies;
}
