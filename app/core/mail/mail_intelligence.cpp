#include "core/mail/mail_intelligence.h"

#include "core/text/app_text.h"
#include "core/mail/mail_display.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

using mail_text::caseInsensitiveLiteral;
using mail_text::isAsciiDigit;
using mail_text::isSpace;

namespace mail_patterns {

namespace {

QString spaceClass()
{
    return u'[' + mail_text::spaceClassBody() + u']';
}

} // namespace

namespace {

// The keywords near which codes are looked for, in the pattern's order. The
// Russian entries are word stems: confirmation, one-time, password.
constexpr std::array<const char16_t *, 10> codeKeywords{
    u"code", u"код", u"otp", u"pin", u"verification", u"подтвержд", u"одноразов", u"парол", u"passcode", u"security"};

} // namespace

QString codeContext()
{
    QStringList alternatives;
    for (const char16_t *keyword : codeKeywords)
        alternatives.append(caseInsensitiveLiteral(QStringView(keyword)));
    return u'(' + alternatives.join(u'|') + u')';
}

QString codeCandidate()
{
    // \w and \d stay ASCII: the pattern is compiled without Unicode properties.
    return uR"((?<![\w/.-])(\d{3}[- ]?\d{3}|\d{4,8})(?![\w/-]|\.\d))"_s;
}

QString amount()
{
    const QString space = spaceClass();
    const QString number = uR"(\d[\d)"_s + mail_text::spaceClassBody() + uR"( ]*(?:[.,]\d{1,2})?)"_s;
    return u"((?:[$€£]|"_s + caseInsensitiveLiteral(u"US") + uR"(\$))"_s + space + u'?' + number + u'|' + number
        + space + u"?(?:₽|"_s + caseInsensitiveLiteral(u"руб") + uR"(\.?|)"_s + caseInsensitiveLiteral(u"RUB")
        + u'|' + caseInsensitiveLiteral(u"USD") + u'|' + caseInsensitiveLiteral(u"EUR") + uR"(|€|\$|£)))"_s;
}

QString link()
{
    return caseInsensitiveLiteral(u"http") + caseInsensitiveLiteral(u"s") + u"?://[^"_s
        + mail_text::spaceClassBody() + uR"(<>"\)\]]+)"_s;
}

} // namespace mail_patterns

namespace {

// A word matched case-insensitively as the pattern does: one set of code
// units per letter.
class CaseInsensitiveWord
{
public:
    explicit CaseInsensitiveWord(QStringView word)
    {
        for (const QChar c : word) {
            Letter letter;
            for (const QChar v : mail_text::caseVariants(c.unicode()))
                letter.units.append(v.unicode());
            _letters.push_back(letter);
        }
    }

    bool matchesAt(QStringView text, qsizetype at) const
    {
        if (text.size() - at < qsizetype(_letters.size()))
            return false;
        const QChar *data = text.data() + at;
        for (std::size_t i = 0; i < _letters.size(); ++i) {
            if (!_letters[i].matches(data[i].unicode()))
                return false;
        }
        return true;
    }

    bool startsWith(char16_t c) const { return _letters.front().matches(c); }
    qsizetype size() const { return qsizetype(_letters.size()); }
    QStringView firstVariants() const
    {
        return QStringView(_letters.front().units.data(), _letters.front().units.size());
    }

private:
    struct Letter
    {
        QVarLengthArray<char16_t, 4> units; // Cyrillic т has four variants

        bool matches(char16_t c) const { return std::find(units.begin(), units.end(), c) != units.end(); }
    };
    std::vector<Letter> _letters;
};

// QRegularExpression refuses subjects that are not well-formed UTF-16, while
// the patterns see code units. A lone surrogate (one can also appear where a
// window cuts a pair in two) is neither a digit, a word character, white space
// nor one of the listed signs, so U+FFFD stands in for it without changing
// any match; positions stay the same. Once repaired, the subjects are matched
// without the engine's own check, which would otherwise run again from each
// match's start to the end of the text.
std::optional<QString> withoutLoneSurrogates(QStringView text)
{
    std::optional<QString> repaired;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!QChar::isSurrogate(c))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (!repaired)
            repaired = text.toString();
        (*repaired)[i] = QChar::ReplacementCharacter;
    }
    return repaired;
}

const QRegularExpression &codeCandidatePattern()
{
    static const QRegularExpression pattern(mail_patterns::codeCandidate());
    return pattern;
}

bool isYear(QStringView digits)
{
    return digits.size() == 4 && (digits.startsWith(u"19") || digits.startsWith(u"20"))
        && isAsciiDigit(digits[2].unicode()) && isAsciiDigit(digits[3].unicode());
}

// The first code candidate of a piece of text that is not a year.
std::optional<QString> firstCode(QStringView piece)
{
    const std::optional<QString> repaired = withoutLoneSurrogates(piece);
    const QStringView subject = repaired ? QStringView(*repaired) : piece;
    QRegularExpressionMatchIterator matches = codeCandidatePattern().globalMatch(
        subject, 0, QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QStringView code = match.capturedView(1);
        QString digits = code.toString();
        digits.remove(u'-').remove(u' ');
        if (isYear(digits))
            continue;
        return code.toString();
    }
    return std::nullopt;
}

// For each code unit, a bit set of the keywords that have it as their n-th
// letter: a direct table up to U+04FF (ASCII and Cyrillic), a short list
// beyond (the Cyrillic extensions such as the narrow o).
class LetterMasks
{
public:
    void add(char16_t c, int keyword)
    {
        const auto bit = quint16(1u << keyword);
        if (c < _low.size()) {
            _low[c] |= bit;
            return;
        }
        for (auto &[unit, mask] : _high) {
            if (unit == c) {
                mask |= bit;
                return;
            }
        }
        _high.emplace_back(c, bit);
    }

    quint16 operator[](char16_t c) const
    {
        if (c < _low.size())
            return _low[c];
        for (const auto &[unit, mask] : _high) {
            if (unit == c)
                return mask;
        }
        return 0;
    }

private:
    std::array<quint16, 0x500> _low{};
    std::vector<std::pair<char16_t, quint16>> _high;
};

// The code keywords, matched as the keyword pattern does. The first two
// letters select the keywords worth trying at a position, in the pattern's
// order (every keyword has at least three letters).
struct CodeKeywords
{
    std::vector<CaseInsensitiveWord> words;
    LetterMasks first;
    LetterMasks second;

    CodeKeywords()
    {
        for (const char16_t *keyword : mail_patterns::codeKeywords) {
            const int index = int(words.size());
            words.emplace_back(QStringView(keyword));
            for (const QChar c : mail_text::caseVariants(keyword[0]))
                first.add(c.unicode(), index);
            for (const QChar c : mail_text::caseVariants(keyword[1]))
                second.add(c.unicode(), index);
        }
    }
};

const CodeKeywords &codeKeywordTable()
{
    static const CodeKeywords keywords;
    return keywords;
}

} // namespace

namespace mail_scan {

std::optional<TextSpan> findCodeKeyword(QStringView text)
{
    const CodeKeywords &keywords = codeKeywordTable();
    const QChar *data = text.data();
    if (text.size() < 2)
        return std::nullopt;
    // Both letters are looked up before one test, which rarely passes.
    quint16 firstHere = keywords.first[data[0].unicode()];
    for (qsizetype at = 0; at + 1 < text.size(); ++at) {
        const char16_t next = data[at + 1].unicode();
        quint16 candidates = firstHere & keywords.second[next];
        firstHere = keywords.first[next];
        if (!candidates)
            continue;
        // The first alternative that matches here, in the pattern's order.
        for (int index = 0; candidates; ++index, candidates >>= 1) {
            if (!(candidates & 1))
                continue;
            const CaseInsensitiveWord &word = keywords.words[std::size_t(index)];
            if (word.matchesAt(text, at))
                return TextSpan{at, at + word.size()};
        }
    }
    return std::nullopt;
}

} // namespace mail_scan

std::optional<QString> extractVerificationCode(QStringView subject, QStringView text)
{
    const QString whole = subject + u'\n' + text;
    const std::optional<mail_scan::TextSpan> keyword = mail_scan::findCodeKeyword(whole);
    if (!keyword)
        return std::nullopt;

    const qsizetype from = std::max<qsizetype>(0, keyword->start - 80);
    const qsizetype to = std::min(whole.size(), keyword->end + 160);
    if (auto code = firstCode(QStringView(whole).sliced(from, to - from)))
        return code;
    return firstCode(QStringView(whole).first(std::min<qsizetype>(whole.size(), 600)));
}

// ---------------------------------------------------------------------------
// Amounts
//
// The amount pattern is evaluated by a scan that finds the same first match
// in one pass, where a plain backtracking evaluation retries a run of digits
// and blanks without a currency from each of its digits (quadratic in the
// run's length):
// - A sign first ($, €, £ or US$), then an optional blank and a digit: this
//   always matches, taking the whole run of digits and blanks after the digit
//   and a decimal part of one or two digits.
// - A digit first: after the greedy run of digits and blanks that follows, a
//   currency must come (after an optional decimal part and one optional
//   blank). Giving characters of the run back never helps, because a currency
//   cannot start with a digit or a blank, so whether a digit starts a match
//   depends only on where its run ends: the same for every digit of the run.
//   The first digit of the run is the match's start.

namespace {

struct CurrencyWords
{
    CaseInsensitiveWord us{u"US"};
    CaseInsensitiveWord rub{u"руб"};
    CaseInsensitiveWord rubLatin{u"RUB"};
    CaseInsensitiveWord usd{u"USD"};
    CaseInsensitiveWord eur{u"EUR"};
    // The ASCII characters that can start an amount: a digit, "$", or the
    // first letter of "US$".
    std::array<bool, 128> asciiStarts{};

    // The ASCII characters that can start a currency after a number.
    std::array<bool, 128> asciiCurrencyStarts{};

    CurrencyWords()
    {
        for (char16_t c = 0; c < 128; ++c) {
            asciiStarts[c] = isAsciiDigit(c) || c == u'$' || us.startsWith(c);
            asciiCurrencyStarts[c] = c == u'$' || rub.startsWith(c) || rubLatin.startsWith(c) || usd.startsWith(c)
                || eur.startsWith(c);
        }
    }
};

class AmountScan
{
public:
    explicit AmountScan(QStringView text)
        : _text(text)
    {
    }

    // The first amount: its start and end, or none.
    std::optional<std::pair<qsizetype, qsizetype>> find() const
    {
        const qsizetype size = _text.size();
        const QChar *data = _text.data();
        const bool *asciiStarts = _words.asciiStarts.data();
        qsizetype at = 0;
        while (at < size) {
            // Most characters cannot start an amount: pass them in a tight loop.
            while (at < size && data[at].unicode() < 128 && !asciiStarts[data[at].unicode()])
                ++at;
            if (at == size)
                break;
            const char16_t c = data[at].unicode();
            if (c >= 128 && !isSignBefore(c) && !_words.us.startsWith(c)) {
                ++at;
                continue;
            }
            if (isSignBefore(c) || _words.us.startsWith(c)) {
                if (const qsizetype end = signFirstAt(at); end >= 0)
                    return std::pair{at, end};
            }
            if (isAsciiDigit(c)) {
                const qsizetype run = runEnd(at + 1);
                if (const qsizetype end = currencyAfterRun(run); end >= 0)
                    return std::pair{at, end};
                // No other position up to the run's end can start a match: the
                // digits share this run's end, and no sign lies within it.
                at = run;
                continue;
            }
            ++at;
        }
        return std::nullopt;
    }

private:
    static bool isSignBefore(char16_t c) { return c == u'$' || c == u'€' || c == u'£'; }

    bool isDigitAt(qsizetype at) const { return at < _text.size() && isAsciiDigit(_text[at].unicode()); }
    bool isSpaceAt(qsizetype at) const { return at < _text.size() && isSpace(_text[at].unicode()); }
    bool isDecimalMarkAt(qsizetype at) const
    {
        return at < _text.size() && (_text[at] == u'.' || _text[at] == u',');
    }

    qsizetype runEnd(qsizetype at) const
    {
        while (at < _text.size() && (isAsciiDigit(_text[at].unicode()) || isSpace(_text[at].unicode())))
            ++at;
        return at;
    }

    // The length of the currency after a number at `at` (0 when there is
    // none): ₽ | руб\.? | RUB | USD | EUR | € | $ | £, in this order.
    qsizetype currencyAfter(qsizetype at) const
    {
        if (at >= _text.size())
            return 0;
        const char16_t c = _text[at].unicode();
        if (c < 128 && !_words.asciiCurrencyStarts[c])
            return 0;
        if (c == u'₽')
            return 1;
        if (_words.rub.matchesAt(_text, at))
            return at + 3 < _text.size() && _text[at + 3] == u'.' ? 4 : 3;
        if (_words.rubLatin.matchesAt(_text, at) || _words.usd.matchesAt(_text, at) || _words.eur.matchesAt(_text, at))
            return 3;
        if (c == u'€' || c == u'$' || c == u'£')
            return 1;
        return 0;
    }

    // \s?(currency) at `at`: the end of the match, or -1.
    qsizetype blankAndCurrency(qsizetype at) const
    {
        if (isSpaceAt(at)) {
            if (const qsizetype length = currencyAfter(at + 1))
                return at + 1 + length;
        }
        if (const qsizetype length = currencyAfter(at))
            return at + length;
        return -1;
    }

    // The amount that starts with a sign at `at`: its end, or -1.
    qsizetype signFirstAt(qsizetype at) const
    {
        qsizetype next;
        if (isSignBefore(_text[at].unicode()))
            next = at + 1;
        else if (_words.us.matchesAt(_text, at) && at + 2 < _text.size() && _text[at + 2] == u'$')
            next = at + 3;
        else
            return -1;
        if (isSpaceAt(next) && isDigitAt(next + 1))
            ++next;
        if (!isDigitAt(next))
            return -1;
        qsizetype end = runEnd(next + 1);
        if (isDecimalMarkAt(end) && isDigitAt(end + 1)) {
            end += 2;
            if (isDigitAt(end))
                ++end;
        }
        return end;
    }

    // Where the currency-after form ends for a digit whose run of digits and
    // blanks ends at `run`; -1 when it does not match.
    qsizetype currencyAfterRun(qsizetype run) const
    {
        if (isDecimalMarkAt(run) && isDigitAt(run + 1)) {
            if (isDigitAt(run + 2)) {
                if (const qsizetype end = blankAndCurrency(run + 3); end >= 0)
                    return end;
            }
            if (const qsizetype end = blankAndCurrency(run + 2); end >= 0)
                return end;
        }
        return blankAndCurrency(run);
    }

    static const CurrencyWords &words()
    {
        static const CurrencyWords instance;
        return instance;
    }

    QStringView _text;
    const CurrencyWords &_words = words();
};

QString collapseBlanks(QStringView amount)
{
    QString out;
    out.reserve(amount.size());
    bool inBlank = false;
    for (const QChar c : amount) {
        if (isSpace(c.unicode())) {
            inBlank = true;
            continue;
        }
        if (inBlank && !out.isEmpty())
            out += u' ';
        inBlank = false;
        out += c;
    }
    return out;
}

} // namespace

std::optional<mail_scan::TextSpan> mail_scan::findAmount(QStringView text)
{
    const auto found = AmountScan(text).find();
    if (!found)
        return std::nullopt;
    return TextSpan{found->first, found->second};
}

std::optional<QString> extractAmount(QStringView subject, QStringView text)
{
    const QString whole = subject + u'\n' + text;
    const std::optional<mail_scan::TextSpan> found = mail_scan::findAmount(whole);
    if (!found)
        return std::nullopt;
    return collapseBlanks(QStringView(whole).sliced(found->start, found->end - found->start));
}

// ---------------------------------------------------------------------------
// Links

QString linkText(const QUrl &link)
{
    return link.toString(QUrl::FullyEncoded);
}

// The link pattern, evaluated by hand: "http" in any ASCII case (no other
// character matches an ASCII letter), an optional "s", "://", then the
// longest run of characters that are not white space, <, >, ", ) or ].
// Matches are taken left to right, each search going on after the last one.
// Every match holds "://", a rare sequence in prose, so the scan looks for
// its colon and checks the few characters around it: with "://" at q, a
// match can only start at q - 5 ("https") or, failing that, at q - 4.
QList<mail_scan::TextSpan> mail_scan::findLinks(QStringView text)
{
    const auto lower = [](QChar c) { return c >= u'A' && c <= u'Z' ? char16_t(c.unicode() + 32) : c.unicode(); };
    static constexpr auto asciiEnds = [] {
        std::array<bool, 128> ends{};
        for (const char16_t c : std::u16string_view(u"\t\n\v\f\r <>\")]"))
            ends[c] = true;
        return ends;
    }();
    const auto isLinkCharacter = [](char16_t c) { return c < 128 ? !asciiEnds[c] : !isSpace(c); };
    const auto isHttpAt = [&](qsizetype at) {
        return lower(text[at]) == u'h' && lower(text[at + 1]) == u't' && lower(text[at + 2]) == u't'
            && lower(text[at + 3]) == u'p';
    };
    QList<TextSpan> links;
    const qsizetype size = text.size();
    qsizetype searchFrom = 0; // no match may start before this
    qsizetype colon = 4;
    while ((colon = text.indexOf(u':', colon)) >= 0) {
        if (colon + 3 >= size)
            break;
        if (text[colon + 1] != u'/' || text[colon + 2] != u'/' || !isLinkCharacter(text[colon + 3].unicode())) {
            ++colon;
            continue;
        }
        qsizetype start = -1;
        if (colon - 5 >= searchFrom && lower(text[colon - 1]) == u's' && isHttpAt(colon - 5))
            start = colon - 5;
        else if (colon - 4 >= searchFrom && isHttpAt(colon - 4))
            start = colon - 4;
        if (start < 0) {
            ++colon;
            continue;
        }
        qsizetype end = colon + 4;
        while (end < size && isLinkCharacter(text[end].unicode()))
            ++end;
        links.append(TextSpan{start, end});
        searchFrom = end;
        colon = end + 4;
    }
    return links;
}

QList<QUrl> extractLinks(QStringView text)
{
    QList<QUrl> links;
    QSet<QStringView> seen;
    for (const mail_scan::TextSpan &span : mail_scan::findLinks(text)) {
        QStringView found = text.sliced(span.start, span.end - span.start);
        while (!found.isEmpty() && QStringView(u".,;:!?").contains(found.back()))
            found.chop(1);
        if (seen.contains(found))
            continue;
        seen.insert(found);
        const QUrl url(found.toString(), QUrl::TolerantMode);
        if (url.isValid())
            links.append(url);
    }
    return links;
}

qsizetype countLongLinks(QStringView text)
{
    const QList<QUrl> links = extractLinks(text);
    return std::count_if(links.begin(), links.end(), [](const QUrl &url) { return linkText(url).size() > 80; });
}

// ---------------------------------------------------------------------------
// Categories

namespace {

struct Category
{
    std::u16string_view key;
    std::u16string_view titleKey;
    std::u16string_view icon;
    QRgb color;
};

constexpr std::array<Category, 7> categories{{
    {u"security", u"categorySecurity", u"key", 0xFFE5484D},
    {u"finance", u"categoryFinance", u"wallet", 0xFF2E9E5B},
    {u"purchases", u"categoryPurchases", u"truck", 0xFFE0A000},
    {u"social", u"categorySocial", u"people", 0xFF3B82C4},
    {u"newsletters", u"categoryNewsletters", u"newspaper", 0xFF9B59B6},
    {u"attachments", u"categoryAttachments", u"paperclip", 0xFF16A2A5},
    {u"primary", u"categoryPrimary", u"inbox", 0xFFFF6940},
}};

const Category &categoryOf(QStringView key)
{
    const std::u16string_view wanted(reinterpret_cast<const char16_t *>(key.utf16()), std::size_t(key.size()));
    for (const Category &category : categories) {
        if (category.key == wanted)
            return category;
    }
    return categories.back();
}

QStringView view(std::u16string_view text)
{
    return QStringView(text.data(), qsizetype(text.size()));
}

} // namespace

QString categoryTitle(QStringView language, QStringView key)
{
    return appText(language, view(categoryOf(key).titleKey));
}

QString categoryIcon(QStringView key)
{
    return view(categoryOf(key).icon).toString();
}

QColor categoryColor(QStringView key)
{
    return QColor::fromRgba(categoryOf(key).color);
}

// ---------------------------------------------------------------------------
// Analytics

namespace {

constexpr qint64 msPerDay = 86'400'000;
constexpr qint64 msPerHour = 3'600'000;

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

qint64 floorMod(qint64 a, qint64 b)
{
    return a - floorDiv(a, b) * b;
}

// n / d rounded half away from zero, in whole numbers.
qint64 roundedQuotient(qint64 n, qint64 d)
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const qint64 q = n / d;
    const qint64 r = n % d;
    if (2 * (r < 0 ? -r : r) >= d)
        return q + (n < 0 ? -1 : 1);
    return q;
}

// Counts under a key, kept in order of first appearance so that equal
// counts keep that order after the stable sorts.
struct Tally
{
    QString label;
    qint64 count = 0;
    qint64 unread = 0;
    qsizetype unreadOrder = -1; // when it was first counted as unread
};

class Tallies
{
public:
    Tally &operator[](const QString &key)
    {
        const auto found = _index.constFind(key);
        if (found != _index.cend())
            return _entries[*found];
        _index.insert(key, _entries.size());
        _entries.append(Tally{key});
        return _entries.back();
    }

    // A few keys only (categories): a scan beats hashing.
    Tally &small(const QString &key)
    {
        for (Tally &entry : _entries) {
            if (entry.label == key)
                return entry;
        }
        _entries.append(Tally{key});
        return _entries.back();
    }

    void countUnread(Tally &entry) { countUnreadIn(entry, _unreadSeen); }

    QList<Tally> byCount() const
    {
        QList<Tally> sorted = _entries;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Tally &a, const Tally &b) { return a.count > b.count; });
        return sorted;
    }

    QList<Tally> byUnread() const
    {
        QList<Tally> sorted;
        for (const Tally &entry : _entries) {
            if (entry.unread > 0)
                sorted.append(entry);
        }
        std::sort(sorted.begin(), sorted.end(),
                  [](const Tally &a, const Tally &b) { return a.unreadOrder < b.unreadOrder; });
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Tally &a, const Tally &b) { return a.unread > b.unread; });
        return sorted;
    }

private:
    static void countUnreadIn(Tally &entry, qsizetype &seen)
    {
        if (entry.unread++ == 0)
            entry.unreadOrder = seen++;
    }

    QHash<QString, qsizetype> _index;
    QList<Tally> _entries;
    qsizetype _unreadSeen = 0;
};

QList<AnalyticsBucket> buckets(const QList<Tally> &tallies, qsizetype limit, bool unread)
{
    QList<AnalyticsBucket> result;
    for (const Tally &tally : tallies) {
        if (result.size() == limit)
            break;
        result.append(AnalyticsBucket{tally.label, unread ? tally.unread : tally.count});
    }
    return result;
}

QList<SenderStats> senderStats(const QList<Tally> &tallies, qsizetype limit)
{
    QList<SenderStats> result;
    for (const Tally &tally : tallies) {
        if (result.size() == limit)
            break;
        result.append(SenderStats{tally.label, tally.count, tally.unread});
    }
    return result;
}

QString dayKey(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).date().toString(Qt::ISODate);
}

} // namespace

MailAnalytics analyticsFromMessages(const QList<MessageListItem> &messages, const QDateTime &now)
{
    constexpr int days = 14;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const qint64 today = floorDiv(nowMs, msPerDay);

    MailAnalytics analytics;
    Tallies categoryTally;
    Tallies senderTally;
    Tallies accountTally;
    std::array<qint64, days> daily{};
    QList<qint64> heat(MailAnalytics::heatmapSlots, 0);
    bool anyDated = false;

    for (const MessageListItem &message : messages) {
        Tally &category = categoryTally.small(message.category);
        Tally &sender = senderTally[message.fromAddress];
        ++category.count;
        ++sender.count;
        if (!message.isRead) {
            ++analytics.unread;
            categoryTally.countUnread(category);
            senderTally.countUnread(sender);
        }
        if (message.accountEmail) {
            Tally &account = accountTally[*message.accountEmail];
            ++account.count;
            if (!message.isRead)
                ++account.unread;
        }
        if (message.sentAt && message.sentAt->isValid()) {
            anyDated = true;
            const qint64 sentMs = message.sentAt->toMSecsSinceEpoch();
            const qint64 day = floorDiv(sentMs, msPerDay);
            if (day > today - days && day <= today)
                ++daily[std::size_t(day - (today - days + 1))];
            if (day == today)
                ++analytics.today;
            // Whole days of age, truncated; a date in the future counts for neither week.
            if (const qint64 age = nowMs - sentMs; age >= 0) {
                if (age / msPerDay <= 6)
                    ++analytics.lastWeek;
                else if (age / msPerDay <= 13)
                    ++analytics.previousWeek;
            }
            // 1970-01-01 was a Thursday: weekday 4 with Monday as 1.
            const qint64 weekday = floorMod(day + 3, 7) + 1;
            const qint64 hour = floorMod(sentMs, msPerDay) / msPerHour;
            ++heat[(weekday - 1) * 24 + hour];
        }
        if (message.hasAttachments)
            ++analytics.attachments;
    }

    analytics.total = messages.size();
    analytics.categories = buckets(categoryTally.byCount(), -1, false);
    analytics.unreadCategories = buckets(categoryTally.byUnread(), -1, true);
    analytics.topSenders = buckets(senderTally.byCount(), 6, false);
    for (int i = 0; i < days; ++i) {
        const qint64 instant = nowMs - qint64(days - 1 - i) * msPerDay;
        analytics.daily.append(AnalyticsBucket{dayKey(instant), daily[std::size_t(i)]});
    }
    analytics.noisySenders = senderStats(senderTally.byUnread(), 6);
    analytics.accounts = senderStats(accountTally.byCount(), -1);
    if (anyDated)
        analytics.heatmap = heat;
    return analytics;
}

std::optional<MailAnalytics> effectiveAnalytics(const std::optional<MailAnalytics> &service,
                                                const QList<MessageListItem> &loaded, const QDateTime &now)
{
    if (loaded.isEmpty())
        return service;
    MailAnalytics local = analyticsFromMessages(loaded, now);
    if (!service)
        return local;
    if (!service->heatmap.isEmpty())
        return service;
    MailAnalytics merged = *service;
    merged.lastWeek = local.lastWeek;
    merged.previousWeek = local.previousWeek;
    merged.unreadCategories = std::move(local.unreadCategories);
    merged.noisySenders = std::move(local.noisySenders);
    merged.accounts = std::move(local.accounts);
    merged.heatmap = std::move(local.heatmap);
    return merged;
}

qint64 readSharePercent(const MailAnalytics &analytics)
{
    if (analytics.total == 0)
        return 100;
    return roundedQuotient((analytics.total - analytics.unread) * 100, analytics.total);
}

qint64 categorySharePercent(const AnalyticsBucket &category, const MailAnalytics &analytics)
{
    return roundedQuotient(category.count * 100, std::max<qint64>(analytics.total, 1));
}

int localUtcOffsetSeconds()
{
    return QDateTime::currentDateTime().offsetFromUtc();
}

QList<qint64> localHeatmap(const MailAnalytics &analytics, int utcOffsetSeconds)
{
    const qsizetype slotCount = MailAnalytics::heatmapSlots;
    if (analytics.heatmap.size() != slotCount)
        return {};
    const int shift = utcOffsetSeconds / 3600; // truncated towards zero: +5:30 gives 5
    QList<qint64> local(slotCount);
    for (qsizetype i = 0; i < slotCount; ++i)
        local[i] = analytics.heatmap[floorMod(i - shift, slotCount)];
    return local;
}

std::optional<HeatSlot> peakSlot(const MailAnalytics &analytics, int utcOffsetSeconds)
{
    const QList<qint64> heat = localHeatmap(analytics, utcOffsetSeconds);
    if (heat.isEmpty())
        return std::nullopt;
    const auto peak = std::max_element(heat.begin(), heat.end()); // the first of equal maxima
    if (*peak == 0)
        return std::nullopt;
    const auto slot = int(peak - heat.begin());
    return HeatSlot{slot / 24, slot % 24};
}

QStringList weekdayNames(QStringView language)
{
    return appText(language, u"weekdaysShort").split(u',');
}

QString hourLabel(int hour)
{
    return u"%1:00"_s.arg(hour, 2, 10, QChar(u'0'));
}

std::optional<QString> peakLabel(QStringView language, const MailAnalytics &analytics, int utcOffsetSeconds)
{
    const std::optional<HeatSlot> peak = peakSlot(analytics, utcOffsetSeconds);
    if (!peak)
        return std::nullopt;
    return appText(language, u"peakTime",
                   {{u"day"_s, weekdayNames(language).value(peak->weekday)}, {u"hour"_s, hourLabel(peak->hour)}});
}

std::optional<QString> weekTrendLabel(const MailAnalytics &analytics)
{
    if (analytics.previousWeek == 0)
        return std::nullopt;
    const qint64 percent = roundedQuotient((analytics.lastWeek - analytics.previousWeek) * 100, analytics.previousWeek);
    if (percent == 0)
        return u"0%"_s;
    if (percent > 0)
        return u'+' + QString::number(percent) + u'%';
    return u'\u2212' + QString::number(-percent) + u'%';
}

QStringList buildInsights(QStringView language, const MailAnalytics &analytics, int utcOffsetSeconds)
{
    QStringList insights;
    if (analytics.total == 0)
        return insights;

    if (analytics.unread > 0 && !analytics.unreadCategories.isEmpty()) {
        const AnalyticsBucket &first = analytics.unreadCategories.front();
        insights.append(appText(language, u"insightUnread",
                                {{u"category"_s, categoryTitle(language, first.label)},
                                 {u"value"_s, QString::number(first.count)}}));
    } else if (analytics.unread == 0) {
        insights.append(appText(language, u"insightZero"));
    }

    const auto share = std::find_if(analytics.categories.begin(), analytics.categories.end(),
                                    [](const AnalyticsBucket &bucket) { return bucket.label != u"primary"; });
    if (share != analytics.categories.end()) {
        const qint64 percent = roundedQuotient(share->count * 100, analytics.total);
        if (percent >= 5) {
            insights.append(appText(language, u"insightShare",
                                    {{u"value"_s, QString::number(percent)},
                                     {u"category"_s, mail_text::lowerCase(categoryTitle(language, share->label))}}));
        }
    }

    if (const std::optional<HeatSlot> peak = peakSlot(analytics, utcOffsetSeconds); peak && analytics.total >= 20) {
        insights.append(appText(language, u"insightPeak",
                                {{u"day"_s, weekdayNames(language).value(peak->weekday)},
                                 {u"hour"_s, hourLabel(peak->hour)}}));
    }

    if (const std::optional<QString> trend = weekTrendLabel(analytics))
        insights.append(appText(language, u"weekTrend", {{u"value"_s, *trend}}));
    return insights;
}

namespace {

std::optional<QDate> bucketDate(QStringView label)
{
    if (label.size() != 10)
        return std::nullopt;
    const QDate date = QDate::fromString(label.toString(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

QString dayDateLabel(QStringView label)
{
    const std::optional<QDate> date = bucketDate(label);
    if (!date)
        return label.toString();
    return u"%1.%2"_s.arg(date->day(), 2, 10, QChar(u'0')).arg(date->month(), 2, 10, QChar(u'0'));
}

QString dayOfMonthLabel(QStringView label)
{
    const std::optional<QDate> date = bucketDate(label);
    return date ? QString::number(date->day()) : label.toString();
}

bool isWeekendLabel(QStringView label)
{
    const std::optional<QDate> date = bucketDate(label);
    return date && date->dayOfWeek() >= 6;
}
