/*
 * Looks a key up, checks the JSON type of its value and only then converts it. The readers that
 * have a default go through presentValue, which treats null like a missing key, while requiredText
 * rejects both. A wrong type ends in fail, which throws, so the code after such a check can rely
 * on the type. Nothing is kept between calls.
 */
#include "core/network/json_fields.h"

#include <cmath>
#include <cstdint>
#include <limits>

using namespace Qt::StringLiterals;

namespace json_fields {

namespace {

QString keyText(std::string_view key)
{
    // A string_view need not end in a null character, so the length is passed along.
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

// The value when the member is present and not null.
const Json *presentValue(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    return value && !value->is_null() ? value : nullptr;
}

} // namespace

void fail(std::string_view key, const char *problem)
{
    throw ParseError(u"member '"_s + keyText(key) + u"' "_s + QString::fromUtf8(problem));
}

const Json *member(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    // The pointer leads into `object` and is good only while that object lives unchanged. A member
    // holding JSON null still gives a pointer; presentValue filters that case.
    return it == object.end() ? nullptr : &*it;
}

const Json &requireObject(const Json &json, std::string_view record)
{
    if (!json.is_object())
        throw ParseError(keyText(record) + u" is not a JSON object"_s);
    return json;
}

QString toQString(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString text(const Json &object, std::string_view key, const QString &fallback)
{
    const Json *value = presentValue(object, key);
    // Only null or missing takes the fallback; an empty string is returned as it is.
    if (!value)
        return fallback;
    if (!value->is_string())
        fail(key, "is not a string");
    return toQString(value->get_ref<const std::string &>());
}

std::optional<QString> optionalText(const Json &object, std::string_view key)
{
    const Json *value = presentValue(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(key, "is not a string");
    return toQString(value->get_ref<const std::string &>());
}

QString requiredText(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    // The string test also turns away null, but an empty string passes.
    if (!value || !value->is_string())
        fail(key, "is missing or not a string");
    return toQString(value->get_ref<const std::string &>());
}

// The value must be a number, which callers check first: for other types get<double> throws the
// JSON library's own type error instead of ParseError.
qint64 wholeNumberOf(const Json &value)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    constexpr qint64 smallest = std::numeric_limits<qint64>::min();
    // Unsigned comes first because is_number_integer is true for unsigned values too, and reading
    // 18446744073709551615 as signed would give -1 instead of the upper limit.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        return unsignedValue > std::uint64_t(largest) ? largest : qint64(unsignedValue);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    const double real = value.get<double>();
    // NaN fails both range comparisons below and would reach the cast, whose result is then
    // undefined.
    if (std::isnan(real))
        return 0;
    // 2^63 is the first double past the range; -2^63 itself still fits.
    if (real >= 0x1p63)
        return largest;
    if (real < -0x1p63)
        return smallest;
    return qint64(real); // truncates toward zero
}

qint64 number(const Json &object, std::string_view key)
{
    const Json *value = presentValue(object, key);
    if (!value)
        return 0;
    if (!value->is_number())
        fail(key, "is not a number");
    return wholeNumberOf(*value);
}

bool flag(const Json &object, std::string_view key)
{
    const Json *value = presentValue(object, key);
    if (!value)
        return false;
    if (!value->is_boolean())
        fail(key, "is not true or false");
    return value->get<bool>();
}

void checkText(const Json &object, std::string_view key)
{
    const Json *value = presentValue(object, key);
    if (value && !value->is_string())
        fail(key, "is not a string");
}

void checkFlag(const Json &object, std::string_view key)
{
    const Json *value = presentValue(object, key);
    if (value && !value->is_boolean())
        fail(key, "is not true or false");
}

} // namespace json_fields
