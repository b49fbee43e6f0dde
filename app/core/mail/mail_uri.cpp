/*
 * Splits an address into URI parts and decides from them whether a message may use it as a link or
 * an image source. parseMailUri takes the scheme off the front, cuts away fragment, query and
 * authority in that order, and keeps what remains as the path. parseAuthority checks user info,
 * host and port with the character and IP tests above it, and its failure makes the whole parse
 * yield nothing. The two isAllowed functions parse the trimmed text and accept listed schemes;
 * apart from links that begin with "#", an address without a scheme is refused.
 */
#include "core/mail/mail_uri.h"

#include "core/mail/mail_characters.h"

#include <QList>

#include <algorithm>
#include <array>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

bool isUnreserved(char16_t c)
{
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

bool isSubDelimiter(char16_t c)
{
    switch (c) {
    case u'!':
    case u'$':
    case u'&':
    case u'\'':
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u',':
    case u';':
    case u'=':
        return true;
    default:
        return false;
    }
}

// Characters of a host name or user info: unreserved, sub-delimiters,
// percent escapes (checked separately) and, as in internationalised
// identifiers, anything beyond ASCII except controls.
bool isAuthorityCharacter(char16_t c, bool colonAllowed)
{
    // Works on UTF-16 units: both halves of a surrogate pair lie above this bound and pass, while
    // the controls 0x80 to 0x9F fall through to the ASCII tests and fail.
    if (c >= 0xA0)
        return true;
    // User info may hold a colon; in a host it would be the start of the port.
    return isUnreserved(c) || isSubDelimiter(c) || c == u'%' || (colonAllowed && c == u':');
}

bool percentEscapesAreValid(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%') {
            // Both digits must lie inside the text: "%41" passes, while "%4" at the end fails on
            // the length test before anything is read past it.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1].unicode())
                || !isHexDigit(text[i + 2].unicode()))
                return false;
            i += 2;
        }
    }
    return true;
}

bool isIpv4Address(QStringView text)
{
    // Empty parts are kept by the split, so "1..2.3" still gives four parts and is refused below
    // for the empty one.
    const auto parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (QStringView part : parts) {
        // "0" is accepted but "01" is not. The limit of three digits also keeps the value at 999
        // or less, so it cannot overflow.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part[0] == u'0'))
            return false;
        int value = 0;
        for (QChar c : part) {
            if (!isAsciiDigit(c.unicode()))
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255)
            return false;
    }
    return true;
}

// Counts the 16-bit groups and notes whether "::" was seen. Empty text has no groups and no "::",
// so it is refused.
bool isIpv6Address(QStringView text)
{
    int groups = 0;
    bool compressed = false;
    qsizetype i = 0;
    if (text.startsWith(u"::")) {
        compressed = true;
        i = 2;
        if (i == text.size())
            return true;
    } else if (text.startsWith(u':')) {
        return false;
    }
    while (i < text.size()) {
        qsizetype end = i;
        while (end < text.size() && text[end] != u':')
            ++end;
        const QStringView group = text.sliced(i, end - i);
        if (end == text.size() && group.contains(u'.')) {
            if (!isIpv4Address(group))
                return false;
            groups += 2;
            break;
        }
        // An empty group means a third colon in a row, as in "1:::2".
        if (group.isEmpty() || group.size() > 4)
            return false;
        for (QChar c : group) {
            if (!isHexDigit(c.unicode()))
                return false;
        }
        ++groups;
        if (end == text.size())
            break;
        // end is at a ':'
        if (end + 1 < text.size() && text[end + 1] == u':') {
            // A second "::" would leave it open how many zero groups each one stands for.
            if (compressed)
                return false;
            compressed = true;
            i = end + 2;
            if (i == text.size())
                break;
        } else {
            i = end + 1;
            if (i == text.size())
                return false; // a trailing single ':'
        }
    }
    // "::" must stand for at least one group, so at most seven may be written out:
    // "1:2:3:4:5:6:7::" passes, the same with an eighth group does not.
    return compressed ? groups <= 7 : groups == 8;
}

bool isIpLiteral(QStringView inside)
{
    // "v" is no hex digit, so this form cannot be confused with an IPv6 address.
    if (!inside.isEmpty() && (inside[0] == u'v' || inside[0] == u'V')) {
        const qsizetype dot = inside.indexOf(u'.');
        // Refuses a missing dot (-1), "v." without a version digit, and a dot with nothing after
        // it.
        if (dot < 2 || dot + 1 >= inside.size())
            return false;
        for (QChar c : inside.sliced(1, dot - 1)) {
            if (!isHexDigit(c.unicode()))
                return false;
        }
        for (QChar c : inside.sliced(dot + 1)) {
            if (!isUnreserved(c.unicode()) && !isSubDelimiter(c.unicode()) && c != u':')
                return false;
        }
        return true;
    }
    return isIpv6Address(inside);
}

// On failure `uri` may already hold the user info, so the caller must discard it.
bool parseAuthority(QStringView authority, MailUri &uri)
{
    QStringView hostAndPort = authority;
    const qsizetype at = authority.indexOf(u'@');
    if (at >= 0) {
        if (authority.indexOf(u'@', at + 1) >= 0)
            return false;
        const QStringView userInfo = authority.first(at);
        for (QChar c : userInfo) {
            if (!isAuthorityCharacter(c.unicode(), true))
                return false;
        }
        if (!percentEscapesAreValid(userInfo))
            return false;
        uri.userInfo = userInfo.toString();
        hostAndPort = authority.sliced(at + 1);
    }
    QStringView host = hostAndPort;
    QStringView port;
    if (hostAndPort.startsWith(u'[')) {
        const qsizetype close = hostAndPort.indexOf(u']');
        // The text starts with "[", so a bracket found is at index 1 or later and the length
        // passed to sliced is never negative.
        if (close < 0 || !isIpLiteral(hostAndPort.sliced(1, close - 1)))
            return false;
        host = hostAndPort.first(close + 1);
        const QStringView rest = hostAndPort.sliced(close + 1);
        if (!rest.isEmpty()) {
            if (rest[0] != u':')
                return false;
            port = rest.sliced(1);
        }
    } else {
        // Any further colon ends up in the port and fails the digit test there, so an IPv6 address
        // without brackets is refused: "::1" gives an empty host and the port ":1".
        const qsizetype colon = hostAndPort.indexOf(u':');
        if (colon >= 0) {
            host = hostAndPort.first(colon);
            port = hostAndPort.sliced(colon + 1);
        }
        for (QChar c : host) {
            if (!isAuthorityCharacter(c.unicode(), false))
                return false;
        }
        if (!percentEscapesAreValid(host))
            return false;
    }
    // An empty port, as in "host:", passes.
    for (QChar c : port) {
        if (!isAsciiDigit(c.unicode()))
            return false;
    }
    uri.host = host.toString();
    uri.port = port.toString();
    return true;
}

} // namespace

std::optional<MailUri> parseMailUri(QStringView text)
{
    MailUri uri;
    QStringView rest = text;
    // Scheme: everything before the first ':' that comes before any '/', '?' or '#'.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A colon after one of these belongs to a later part: "a/b:c" has no scheme and is all
        // path.
        if (c == u'/' || c == u'?' || c == u'#')
            break;
        if (c == u':') {
            const QStringView scheme = text.first(i);
            if (scheme.isEmpty() || !isAsciiAlpha(scheme[0].unicode()))
                return std::nullopt;
            for (QChar s : scheme) {
                const char16_t u = s.unicode();
                if (!isAsciiAlpha(u) && !isAsciiDigit(u) && u != u'+' && u != u'-' && u != u'.')
                    return std::nullopt;
            }
            uri.scheme = scheme.toString();
            rest = text.sliced(i + 1);
            break;
        }
    }
    // The fragment goes first because it may contain "?": in "a#b?c" the fragment is "b?c" and
    // there is no query.
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        uri.hasFragment = true;
        uri.fragment = rest.sliced(hash + 1).toString();
        rest = rest.first(hash);
    }
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        uri.hasQuery = true;
        uri.query = rest.sliced(question + 1).toString();
        rest = rest.first(question);
    }
    if (rest.startsWith(u"//")) {
        uri.hasAuthority = true;
        // Query and fragment are already gone, so only a "/" can end the authority. The search
        // starts behind the two leading slashes.
        qsizetype end = rest.indexOf(u'/', 2);
        if (end < 0)
            end = rest.size();
        if (!parseAuthority(rest.sliced(2, end - 2), uri))
            return std::nullopt;
        // The slash stays with the path, which is therefore either empty or starts with "/".
        rest = rest.sliced(end);
    }
    uri.path = rest.toString();
    return uri;
}

bool isAllowedMailLink(QStringView link)
{
    // Returns before any parsing, so the rest of an anchor is not examined.
    if (link.startsWith(u'#'))
        return true;
    const std::optional<MailUri> uri = parseMailUri(trimMailWhiteSpace(link));
    if (!uri)
        return false;
    if (equalsAsciiCaseless(uri->scheme, u"mailto") || equalsAsciiCaseless(uri->scheme, u"tel"))
        return true;
    if (equalsAsciiCaseless(uri->scheme, u"http") || equalsAsciiCaseless(uri->scheme, u"https"))
        return !uri->host.isEmpty();
    return false;
}

bool isAllowedMailImage(QStringView source)
{
    const std::optional<MailUri> uri = parseMailUri(trimMailWhiteSpace(source));
    if (!uri)
        return false;
    if (equalsAsciiCaseless(uri->scheme, u"cid"))
        return !uri->path.isEmpty();
    // The scheme alone is not enough: "data:text/html" is refused.
    if (equalsAsciiCaseless(uri->scheme, u"data"))
        return startsWithAsciiCaseless(source, u"data:image/");
    if (equalsAsciiCaseless(uri->scheme, u"http") || equalsAsciiCaseless(uri->scheme, u"https"))
        return !uri->host.isEmpty();
    return false;
}
