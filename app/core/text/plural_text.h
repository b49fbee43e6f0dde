#pragma once

// The plural block of a table text, read the same way by the table generator
// (UTF-8) and by the lookup (UTF-16). A text holds at most one block:
//
//   before {count, plural, =0 {none} one {# message} other {# messages}} after
//
// "count" names the number; each form is chosen by an exact value ("=0") or by
// a plural category of the language (zero, one, two, few, many, other), and
// "#" in the chosen form stands for the number. Forms may hold "{name}"
// placeholders; they may not hold another block. "other" is required. There
// is no quoting: an apostrophe is an ordinary character.
//
// Nothing here allocates.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace plural_text {

template<typename Char>
using View = std::basic_string_view<Char>;

template<typename Char>
struct Form
{
    View<Char> selector; // "=0", "one", ...
    View<Char> text;
};

enum class Kind { Plain, Plural, Malformed };

// More forms than any language needs (six categories) plus a few exact values.
inline constexpr std::size_t maxForms = 12;

template<typename Char>
struct Parsed
{
    Kind kind = Kind::Plain;
    View<Char> before;
    View<Char> argument;
    View<Char> after;
    std::array<Form<Char>, maxForms> forms{};
    std::size_t formCount = 0;

    const Form<Char> *find(View<Char> selector) const
    {
        for (std::size_t i = 0; i < formCount; ++i)
            if (forms[i].selector == selector)
                return &forms[i];
        return nullptr;
    }
    template<std::size_t N>
    const Form<Char> *find(const char (&ascii)[N]) const
    {
        for (std::size_t i = 0; i < formCount; ++i)
            if (equalsAscii(forms[i].selector, ascii))
                return &forms[i];
        return nullptr;
    }

    template<std::size_t N>
    static bool equalsAscii(View<Char> text, const char (&ascii)[N])
    {
        if (text.size() != N - 1)
            return false;
        for (std::size_t i = 0; i + 1 < N; ++i)
            if (text[i] != Char(ascii[i]))
                return false;
        return true;
    }
};

namespace detail {

template<typename Char>
constexpr bool isSpace(Char c)
{
    return c == Char(' ') || c == Char('\t') || c == Char('\n') || c == Char('\r');
}

template<typename Char>
constexpr bool isIdentifier(Char c)
{
    return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z'))
        || (c >= Char('0') && c <= Char('9')) || c == Char('_');
}

template<typename Char>
constexpr std::size_t skipSpace(View<Char> text, std::size_t at)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

template<typename Char>
constexpr std::size_t skipIdentifier(View<Char> text, std::size_t at)
{
    while (at < text.size() && isIdentifier(text[at]))
        ++at;
    return at;
}

// "{name, plural," at `open`: the position after the second comma, or npos.
template<typename Char>
constexpr std::size_t blockHead(View<Char> text, std::size_t open, View<Char> &argument)
{
    std::size_t at = skipSpace(text, open + 1);
    const std::size_t nameEnd = skipIdentifier(text, at);
    if (nameEnd == at)
        return View<Char>::npos;
    const View<Char> name = text.substr(at, nameEnd - at);
    at = skipSpace(text, nameEnd);
    if (at >= text.size() || text[at] != Char(','))
        return View<Char>::npos;
    at = skipSpace(text, at + 1);
    constexpr char plural[] = "plural";
    for (std::size_t i = 0; i < 6; ++i, ++at)
        if (at >= text.size() || text[at] != Char(plural[i]))
            return View<Char>::npos;
    at = skipSpace(text, at);
    if (at >= text.size() || text[at] != Char(','))
        return View<Char>::npos;
    argument = name;
    return at + 1;
}

// The first block head at or after `from`, or npos.
template<typename Char>
constexpr std::size_t findBlock(View<Char> text, std::size_t from, View<Char> &argument, std::size_t &body)
{
    for (std::size_t open = text.find(Char('{'), from); open != View<Char>::npos;
         open = text.find(Char('{'), open + 1)) {
        body = blockHead(text, open, argument);
        if (body != View<Char>::npos)
            return open;
    }
    return View<Char>::npos;
}

template<typename Char>
constexpr bool isSelector(View<Char> selector)
{
    if (selector.size() > 1 && selector[0] == Char('=')) {
        for (std::size_t i = 1; i < selector.size(); ++i)
            if (selector[i] < Char('0') || selector[i] > Char('9'))
                return false;
        return selector.size() <= 19; // fits an unsigned 64-bit value
    }
    return Parsed<Char>::equalsAscii(selector, "zero") || Parsed<Char>::equalsAscii(selector, "one")
        || Parsed<Char>::equalsAscii(selector, "two") || Parsed<Char>::equalsAscii(selector, "few")
        || Parsed<Char>::equalsAscii(selector, "many") || Parsed<Char>::equalsAscii(selector, "other");
}

} // namespace detail

// The exact value of a "=N" selector.
template<typename Char>
constexpr std::optional<std::uint64_t> exactValue(View<Char> selector)
{
    if (selector.size() < 2 || selector[0] != Char('=') || !detail::isSelector(selector))
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 1; i < selector.size(); ++i)
        value = value * 10 + std::uint64_t(selector[i] - Char('0'));
    return value;
}

template<typename Char>
constexpr bool isCategory(View<Char> selector)
{
    return detail::isSelector(selector) && !exactValue(selector);
}

template<typename Char>
Parsed<Char> parse(View<Char> text)
{
    Parsed<Char> result;
    std::size_t at = 0;
    const std::size_t open = detail::findBlock(text, 0, result.argument, at);
    if (open == View<Char>::npos)
        return result; // plain text
    result.kind = Kind::Malformed;
    result.before = text.substr(0, open);
    for (;;) {
        at = detail::skipSpace(text, at);
        if (at >= text.size())
            return result;
        if (text[at] == Char('}')) {
            ++at;
            break;
        }
        const std::size_t selectorEnd = [&] {
            std::size_t end = at;
            if (end < text.size() && text[end] == Char('='))
                ++end;
            return detail::skipIdentifier(text, end);
        }();
        const View<Char> selector = text.substr(at, selectorEnd - at);
        if (!detail::isSelector(selector) || result.find(selector) || result.formCount == maxForms)
            return result;
        at = detail::skipSpace(text, selectorEnd);
        if (at >= text.size() || text[at] != Char('{'))
            return result;
        // The form runs to its matching brace; braces inside only wrap placeholders.
        const std::size_t formStart = at + 1;
        int depth = 1;
        for (++at; at < text.size() && depth > 0; ++at) {
            if (text[at] == Char('{'))
                ++depth;
            else if (text[at] == Char('}'))
                --depth;
            if (depth > 2)
                return result;
        }
        if (depth != 0)
            return result;
        const View<Char> form = text.substr(formStart, at - 1 - formStart);
        View<Char> nestedArgument;
        std::size_t nestedBody = 0;
        if (detail::findBlock(form, 0, nestedArgument, nestedBody) != View<Char>::npos)
            return result;
        result.forms[result.formCount++] = {selector, form};
    }
    result.after = text.substr(at);
    View<Char> secondArgument;
    std::size_t secondBody = 0;
    if (result.formCount == 0 || !result.find("other")
        || detail::findBlock(result.after, 0, secondArgument, secondBody) != View<Char>::npos)
        return result;
    result.kind = Kind::Plural;
    return result;
}

} // namespace plural_text
