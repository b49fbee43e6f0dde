#pragma once

// Character classes the mail text functions share: the white space of mail
// text (ECMAScript's \s: Unicode white space, line terminators and U+FEFF),
// and ASCII tests for URI and markup scanning.

#include <QStringView>

#include <string_view>

// True for the characters of the ECMAScript `\s` class: tab, line feed, line
// tabulation, form feed, carriage return, space, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF.
bool isMailWhiteSpace(char16_t c);

// The text without white space (as above) at either end.
QStringView trimMailWhiteSpace(QStringView text);

inline bool isAsciiAlpha(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

inline bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

inline bool isHexDigit(char16_t c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

inline char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Whether text starts with prefix (given in lower case), ASCII letters in any case.
inline bool startsWithAsciiCaseless(QStringView text, std::u16string_view prefix)
{
    if (text.size() < qsizetype(prefix.size()))
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (asciiLower(text[qsizetype(i)].unicode()) != prefix[i])
            return false;
    }
    return true;
}

inline bool equalsAsciiCaseless(QStringView text, std::u16string_view lower)
{
    return text.size() == qsizetype(lower.size()) && startsWithAsciiCaseless(text, lower);
}
