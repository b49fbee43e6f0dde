#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

// Placeholder values, applied in this order.
using AppTextParams = QList<std::pair<QString, QString>>;

// The text of a key in the given interface language ("en", "ru", ...; legacy
// codes such as "in" are understood). Unknown languages read English; an
// unknown key gives the empty string. Placeholders "{name}" are replaced
// literally, entry by entry. Without params nothing is allocated.
QString appText(QStringView language, QStringView key, const AppTextParams &params = {});

// The column of a language code in the table; English (0) for anything else.
int appTextColumn(QStringView language);

// The preferred value of a deprecated ISO 639 language code ("iw" -> "he",
// "in" -> "id"), or the code itself.
QStringView canonicalLanguageCode(QStringView language);

// Every key, in the table's order.
QStringList appTextKeys();
