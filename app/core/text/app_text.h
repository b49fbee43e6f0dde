#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

// The table (app/core/text/<language>.tsv, "<key>\t<text>" per line, one file per
// language, rows in the same order) is compiled into the library. A text is
// either plain, with "{name}" placeholders, or holds one plural block for a
// count: "{count, plural, one {# message} other {# messages}}" (see
// plural_text.h). A plural block offers the forms of the plural categories
// that the language has (CLDR, as ICU reports them), always "other", and may
// add exact values such as "=0"; "#" in a form is the count.

// Placeholder values, applied in this order.
using AppTextParams = QList<std::pair<QString, QString>>;

// The text of a key in the given interface language ("en", "ru", ...; legacy
// codes such as "in" are understood). Unknown languages read English; an
// unknown key gives the empty string. Placeholders "{name}" are replaced
// literally, entry by entry. Without params nothing is allocated.
// A plural text read this way shows its "other" form, with "{count}" (the
// block's own name) in place of "#".
QString appText(QStringView language, QStringView key, const AppTextParams &params = {});

// The text of a key for a count: the form of the plural block that the count
// selects in the language (an exact "=N" first, then its plural category, then
// "other"), with "#" and the block's placeholder ("{count}") replaced by the
// number, then params as in appText. A plain text only has its placeholders
// filled, the count's included.
QString appPluralText(QStringView language, QStringView key, qint64 count, const AppTextParams &params = {});

// The same for a given text. A malformed plural block is not interpreted: the
// text then only has its placeholders filled.
QString formatPluralText(QStringView language, QStringView text, qint64 count, const AppTextParams &params = {});

// What is wrong with the plural block of a text for a language: malformed, or
// a plural category missing or one the language does not have. Empty for a
// sound block and for plain text.
QStringList pluralTextProblems(QStringView language, QStringView text);

// The same for the whole table, each problem prefixed with "<language> <key>:".
// Rows whose English text counts must count in every language that has more
// than one plural category.
QStringList appTextPluralProblems();

// The column of a language code in the table; English (0) for anything else.
int appTextColumn(QStringView language);

// The preferred value of a deprecated ISO 639 language code ("iw" -> "he",
// "in" -> "id"), or the code itself.
QStringView canonicalLanguageCode(QStringView language);

// Every key, in the table's order.
QStringList appTextKeys();
