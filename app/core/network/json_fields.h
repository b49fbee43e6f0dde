#pragma once

// Reading rules shared by the record parsers. Each function reads one member
// of a JSON object and throws ParseError when the member has a JSON type its
// rule does not allow. Internal to core/models.

#include "core/network/api_exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

using Json = nlohmann::ordered_json;

namespace json_fields {

// Throws ParseError saying that member `key` <problem>.
[[noreturn]] void fail(std::string_view key, const char *problem);

// The member's value, or nullptr when the key is missing.
const Json *member(const Json &object, std::string_view key);

// Throws ParseError unless `json` is an object; `record` names it in the message.
const Json &requireObject(const Json &json, std::string_view record);

QString toQString(const std::string &utf8);

// A JSON string, unchanged; null or missing gives `fallback`.
QString text(const Json &object, std::string_view key, const QString &fallback = {});
// A JSON string; null or missing gives nothing.
std::optional<QString> optionalText(const Json &object, std::string_view key);
// A JSON string that must be there.
QString requiredText(const Json &object, std::string_view key);
// A JSON number, a fraction truncated toward zero and held to the 64-bit range;
// null or missing gives 0.
qint64 number(const Json &object, std::string_view key);
// JSON true or false; null or missing gives false.
bool flag(const Json &object, std::string_view key);

// Members the record has no field for, but whose type is still checked.
void checkText(const Json &object, std::string_view key);
void checkFlag(const Json &object, std::string_view key);

// The value of one JSON number: fractions truncated toward zero, values
// beyond the 64-bit range held at its ends.
qint64 wholeNumberOf(const Json &value);

// An array whose every element is an object read by R::fromJson; null or
// missing gives an empty list.
template<typename R>
QList<R> objectList(const Json &object, std::string_view key)
{
    QList<R> result;
    const Json *value = member(object, key);
    if (!value || value->is_null())
        return result;
    if (!value->is_array())
        fail(key, "is not an array");
    result.reserve(qsizetype(value->size()));
    for (const Json &element : *value) {
        if (!element.is_object())
            fail(key, "holds an element that is not an object");
        result.append(R::fromJson(element));
    }
    return result;
}

} // namespace json_fields
