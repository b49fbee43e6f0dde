/*
 * Turns a mail's sender text and date into what is shown: a name, initials, a colour and time
 * labels. matchNamedAddress() splits the sender text; without a usable name one is built from the
 * address, the initials come from that name, and the colour from the address alone. Time labels
 * convert the instant to the context's zone with Qt, choose a form by calendar day and let ICU
 * write it through formatWallClock(). A case table and per-thread ICU objects are built on first
 * use and kept.
 */
#include "core/mail/mail_display.h"

#include "core/text/app_text.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <unicode/brkiter.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace mail_text {

namespace {

const UChar *uchars(QStringView text)
{
    return reinterpret_cast<const UChar *>(text.utf16());
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

enum class CaseMapping { Lower, Upper };

// ASCII text is mapped without ICU, other text by the full Unicode mapping, which can change the
// length: "ß" in upper case becomes "SS". Positions in the result therefore need not match the
// input. Where ICU fails, Qt's own conversion stands in.
QString mapCase(QStringView text, CaseMapping mapping)
{
    if (isAscii(text)) {
        QString out(text.size(), Qt::Uninitialized);
        QChar *to = out.data();
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (mapping == CaseMapping::Lower)
                *to++ = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
            else
                *to++ = QChar(u >= u'a' && u <= u'z' ? char16_t(u - 32) : u);
        }
        return out;
    }
    // ICU counts in int32_t. With the limit at a quarter of its maximum, even a text that grows
    // threefold has a length ICU can report.
    if (text.size() > std::numeric_limits<int32_t>::max() / 4)
        return mapping == CaseMapping::Lower ? text.toString().toLower() : text.toString().toUpper();

    const auto run = [&](QString &out) {
        UErrorCode status = U_ZERO_ERROR;
        auto *dest = reinterpret_cast<UChar *>(out.data());
        const int32_t length = mapping == CaseMapping::Lower
            ? u_strToLower(dest, int32_t(out.size()), uchars(text), int32_t(text.size()), "", &status)
            : u_strToUpper(dest, int32_t(out.size()), uchars(text), int32_t(text.size()), "", &status);
        return std::pair{length, status};
    };
    // Full mappings can grow the text (at most three units per unit).
    QString out(text.size() + 16, Qt::Uninitialized);
    auto [length, status] = run(out);
    // ICU reports the length it needs when the buffer is too small, so a second run with that size
    // suffices. run() starts with a fresh status each time, because ICU functions do nothing when
    // handed a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(length);
        std::tie(length, status) = run(out);
    }
    if (U_FAILURE(status))
        return mapping == CaseMapping::Lower ? text.toString().toLower() : text.toString().toUpper();
    out.resize(length);
    return out;
}

// The single-unit full upper-case mapping of c, or none when it is longer.
std::optional<char16_t> singleUpper(char16_t c)
{
    const QString upper = mapCase(QStringView(&c, 1), CaseMapping::Upper);
    if (upper.size() != 1)
        return std::nullopt;
    return upper.front().unicode();
}

} // namespace

QString spaceClassBody()
{
    return uR"(\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF})"_s;
}

QStringView trimmed(QStringView text)
{
    // The result is a view into the caller's text and must not outlive it. For nothing but white
    // space the first loop runs to the end and the second stops at once, which leaves an empty
    // view.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

QString lowerCase(QStringView text)
{
    return mapCase(text, CaseMapping::Lower);
}

QString upperCase(QStringView text)
{
    return mapCase(text, CaseMapping::Upper);
}

// Maps a unit to the one that stands for its case variants, so two units match regardless of case
// when their results are equal: "é" becomes "É". A unit stays as it is when its upper case is
// longer than one unit ("ß"), or when a non-ASCII unit would become ASCII: U+017F, whose upper
// case is "S", does not match "s".
char16_t canonicalize(char16_t c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    const std::optional<char16_t> upper = singleUpper(c);
    if (!upper || *upper < 0x80)
        return c;
    return *upper;
}

// Returns c with the units that canonicalize() maps to the same result: 'k' gives "Kk", '1' gives
// "1", and U+00B5 gives U+00B5, U+039C and U+03BC. A call for a non-ASCII unit scans the table
// from 0x80 up, which suits building a pattern rather than testing text.
QString caseVariants(char16_t c)
{
    if (c < 0x80) {
        // ASCII letters pair up with each other only.
        const auto upper = canonicalize(c);
        const auto lower = upper >= u'A' && upper <= u'Z' ? char16_t(upper + 32) : upper;
        return upper == lower ? QString(QChar(c)) : QString(QChar(upper)) + QChar(lower);
    }
    // The canonical unit of every code unit, computed once. A unit can only
    // canonicalise to something else through its simple upper-case mapping,
    // so that table narrows the work; the full rule then decides.
    static const std::vector<char16_t> canonical = [] {
        std::vector<char16_t> table(0x10000);
        // The counter is wider than 16 bits; a char16_t would wrap from 0xFFFF to 0 and the loop
        // would not end.
        for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
            const auto u = char16_t(unit);
            table[unit] = char16_t(u_toupper(UChar32(unit))) == u ? u : canonicalize(u);
        }
        return table;
    }();
    const char16_t wanted = canonical[c];
    QString variants;
    for (char32_t unit = 0x80; unit <= 0xFFFF; ++unit) {
        if (canonical[unit] == wanted)
            variants.append(QChar(char16_t(unit)));
    }
    return variants;
}

// Builds a pattern that ignores case by itself, under the rules of canonicalize() instead of the
// engine's: "a1" becomes "[Aa]1".
QString caseInsensitiveLiteral(QStringView word)
{
    QString pattern;
    for (const QChar c : word) {
        const QString variants = caseVariants(c.unicode());
        if (variants.size() == 1) {
            pattern += QRegularExpression::escape(variants);
            continue;
        }
        pattern += u'[';
        for (const QChar v : variants) {
            if (v.isLetter())
                pattern += v;
            else
                pattern += u"\\x{"_s + QString::number(v.unicode(), 16) + u'}';
        }
        pattern += u']';
    }
    return pattern;
}

// Counts the UTF-16 units of the first character as a reader sees it: "e" followed by U+0301 gives
// 2. Cutting after one unit would split such sequences and surrogate pairs. Empty text gives 0.
qsizetype firstGraphemeLength(QStringView text)
{
    if (text.size() <= 1)
        return text.size();
    // A break iterator holds the text it works on, so threads cannot share one. If creation fails,
    // the pointer stays null for this thread and the fallback below at least keeps surrogate pairs
    // whole.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    if (!iterator || text.size() > std::numeric_limits<int32_t>::max())
        return QChar::isHighSurrogate(text[0].unicode()) && QChar::isLowSurrogate(text[1].unicode()) ? 2 : 1;
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUChars(nullptr, uchars(text), int64_t(text.size()), &status);
    iterator->setText(utext, status);
    // The first boundary after the start is the length sought. With a failed status the iterator
    // has no usable text, so one unit is assumed.
    const int32_t next = U_SUCCESS(status) ? iterator->following(0) : 1;
    // Leave the iterator on a text that outlives this call.
    static const UChar empty[1] = {0};
    UErrorCode resetStatus = U_ZERO_ERROR;
    UText *blank = utext_openUChars(nullptr, empty, 0, &resetStatus);
    iterator->setText(blank, resetStatus);
    utext_close(blank);
    utext_close(utext);
    if (next == icu::BreakIterator::DONE || next <= 0)
        return text.size();
    return std::min<qsizetype>(next, text.size());
}

bool containsLetter(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is joined before the test, since half of one has no letter category.
        // The mask covers the letter categories as a group, so scripts without upper and lower
        // case count too.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (U_GET_GC_MASK(UChar32(c)) & U_GC_L_MASK)
            return true;
    }
    return false;
}

} // namespace mail_text

using mail_text::isSpace;

// ---------------------------------------------------------------------------
// Sender names

// The named-address rule is the pattern
//     ^\s*"?([^"<]*?)"?\s*<([^>]+)>\s*$
// (ECMAScript: \s is Unicode white space, $ is the very end). It is evaluated
// here in one linear pass instead of by a backtracking engine, which needs
// cubic time on long runs of blanks:
// - nothing before the address may be "<", so the address starts after the
//   first "<"; [^>]+ ends at the first ">" after it, which must not be the
//   next character, and only white space may follow;
// - the name part is then fixed by the order in which the pattern's pieces
//   give way: all leading blanks, then the opening quote if there is one,
//   then the shortest name after which only an optional quote and blanks
//   remain; the name may not contain a quote. Trying fewer leading blanks
//   can only add blanks in front of the same quote, so it never succeeds
//   where all of them failed.
std::optional<NamedAddress> matchNamedAddress(QStringView text)
{
    const qsizetype open = text.indexOf(u'<');
    if (open < 0)
        return std::nullopt;
    const qsizetype close = text.indexOf(u'>', open + 1);
    if (close < 0 || close == open + 1)
        return std::nullopt;
    for (qsizetype i = close + 1; i < text.size(); ++i) {
        if (!isSpace(text[i].unicode()))
            return std::nullopt;
    }

    const QStringView head = text.first(open);
    qsizetype blanks = 0;
    while (blanks < head.size() && isSpace(head[blanks].unicode()))
        ++blanks;
    qsizetype contentEnd = head.size();
    while (contentEnd > blanks && isSpace(head[contentEnd - 1].unicode()))
        --contentEnd;

    // For "Ann" <x> with the quotes typed, head has six units, contentEnd is 5 once the blank is
    // dropped, and start is 1, past the opening quote. The closing quote at 4 becomes the end, so
    // the name is units 1 to 3, Ann. The comparison with start keeps a lone quote from serving as
    // both opening and closing quote.
    const auto nameFrom = [&](qsizetype start) -> std::optional<QStringView> {
        // The shortest end after which only `"?\s*` is left.
        qsizetype end = std::max(start, contentEnd);
        if (contentEnd >= 1 && contentEnd - 1 >= start && head[contentEnd - 1] == u'"')
            end = contentEnd - 1;
        const QStringView name = head.sliced(start, end - start);
        if (name.contains(u'"'))
            return std::nullopt;
        return name;
    };
    std::optional<QStringView> name;
    if (blanks < head.size() && head[blanks] == u'"')
        name = nameFrom(blanks + 1);
    if (!name)
        name = nameFrom(blanks);
    if (!name)
        return std::nullopt;
    // Both parts are views into text, which the caller must keep alive. The name can be empty, and
    // the address is not trimmed yet.
    return NamedAddress{*name, text.sliced(open + 1, close - open - 1)};
}

// Writes the same rule for the regular expression engine, with name and address as groups 1 and 2;
// a change here or in matchNamedAddress() needs the same change in the other. The end is \z
// because $ would also match before a final line feed.
QString namedAddressPattern()
{
    const QString space = u'[' + mail_text::spaceClassBody() + u']';
    return u'^' + space + uR"re(*"?([^"<]*?)"?)re"_s + space + u"*<([^>]+)>"_s + space + uR"(*\z)"_s;
}

QString senderEmail(QStringView text)
{
    // Without a named address the whole trimmed text is returned, even when it is no address, so
    // callers cannot count on an "@".
    if (const auto named = matchNamedAddress(text))
        return mail_text::trimmed(named->address).toString();
    return mail_text::trimmed(text).toString();
}

QString senderName(QStringView text)
{
    if (const auto named = matchNamedAddress(text)) {
        // A name that is empty or only white space falls through to the one built from the
        // address.
        const QStringView name = mail_text::trimmed(named->name);
        if (!name.isEmpty())
            return name.toString();
    }
    return nameFromAddress(senderEmail(text));
}

namespace {

bool isOneOf(QStringView word, std::initializer_list<std::u16string_view> set)
{
    const std::u16string_view wanted(reinterpret_cast<const char16_t *>(word.utf16()), std::size_t(word.size()));
    return std::find(set.begin(), set.end(), wanted) != set.end();
}

// Second-level labels under which organisations register (example.co.uk).
bool isSuffixLabel(QStringView label)
{
    return isOneOf(label, {u"co", u"com", u"org", u"net", u"ac", u"gov", u"edu"});
}

// Local-part words of machine and role senders.
bool isGenericWord(QStringView word)
{
    return isOneOf(word, {u"noreply",    u"no-reply",   u"donotreply", u"do-not-reply", u"notification",
                          u"notifications", u"notify",  u"info",       u"news",         u"newsletter",
                          u"support",    u"hello",      u"team",       u"mailer",       u"mail",
                          u"reports",    u"report",     u"billing",    u"service",      u"robot",
                          u"system",     u"alerts",     u"alert",      u"account",      u"accounts",
                          u"security",   u"digest",     u"updates",    u"update",       u"postmaster",
                          u"admin",      u"contact",    u"sales",      u"marketing",    u"help",
                          u"bounce",     u"invoice",    u"orders",     u"order",        u"store",
                          u"shop"});
}

// Organisation labels of public free-mail domains: they say nothing about
// who wrote, so the person's name comes from the local part.
bool isFreeMailLabel(QStringView label)
{
    return isOneOf(label, {u"gmail",   u"googlemail", u"yandex",  u"ya",      u"mail",       u"inbox",
                           u"list",    u"bk",         u"internet", u"outlook", u"hotmail",    u"live",
                           u"msn",     u"icloud",     u"me",      u"mac",     u"yahoo",      u"ymail",
                           u"rambler", u"zoho",       u"gmx",     u"proton",  u"protonmail", u"pm",
                           u"aol",     u"tutanota"});
}

struct Brand
{
    std::u16string_view label;
    std::u16string_view name;
};

// The spelling of well-known senders, by the organisation label of their domain.
constexpr std::array<Brand, 27> brands{{
    {u"chatgpt", u"ChatGPT"},
    {u"openai", u"OpenAI"},
    {u"github", u"GitHub"},
    {u"gitlab", u"GitLab"},
    {u"linkedin", u"LinkedIn"},
    {u"youtube", u"YouTube"},
    {u"paypal", u"PayPal"},
    {u"yoomoney", u"YooMoney"},
    {u"vk", u"VK"},
    {u"ok", u"OK"},
    {u"wildberries", u"Wildberries"},
    {u"aliexpress", u"AliExpress"},
    {u"ggsel", u"GGsel"},
    {u"icloud", u"iCloud"},
    {u"x", u"X"},
    {u"jetbrains", u"JetBrains"},
    {u"digitalocean", u"DigitalOcean"},
    {u"cloudflare", u"Cloudflare"},
    {u"sberbank", u"Сбербанк"},
    {u"tinkoff", u"Т-Банк"},
    {u"tbank", u"Т-Банк"},
    {u"alfabank", u"Альфа-Банк"},
    {u"gosuslugi", u"Госуслуги"},
    {u"avito", u"Авито"},
    {u"apple", u"Apple"},
    {u"steampowered", u"Steam"},
    {u"vc", u"vc.ru"},
}};

std::optional<QString> brandName(QStringView label)
{
    const std::u16string_view wanted(reinterpret_cast<const char16_t *>(label.utf16()), std::size_t(label.size()));
    for (const Brand &brand : brands) {
        // fromRawData() points at the table's characters instead of copying them, so brands must
        // stay in static storage.
        if (brand.label == wanted)
            return QString::fromRawData(reinterpret_cast<const QChar *>(brand.name.data()), qsizetype(brand.name.size()));
    }
    return std::nullopt;
}

bool isSeparator(char16_t c, bool withSpace)
{
    return c == u'.' || c == u'_' || c == u'-' || c == u'+' || (withSpace && isSpace(c));
}

// The non-empty pieces between runs of separators (. _ - +, and white space
// when asked).
QList<QStringView> splitPieces(QStringView text, bool withSpace)
{
    QList<QStringView> pieces;
    qsizetype start = 0;
    // Runs one step past the last unit, so that the end closes a piece as a separator would.
    // Neighbouring separators give no empty piece: "a..b" yields a and b. The pieces are views
    // into text and must not outlive it.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isSeparator(text[i].unicode(), withSpace)) {
            if (i > start)
                pieces.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

bool isAllDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return mail_text::isAsciiDigit(c.unicode());
    });
}

} // namespace

QString capitaliseWord(QStringView word)
{
    if (word.isEmpty())
        return QString();
    const qsizetype first = mail_text::firstGraphemeLength(word);
    return mail_text::upperCase(word.first(first)) + word.sliced(first);
}

// Chooses between organisation and person. A machine or role sender is named after its domain, so
// "news" at example.com gives Example; others are named after the local part, so "ann.smith.1990"
// gives Ann Smith. On a public mail domain the local part is used even when generic, so "info"
// gives Info. If no usable word is left, the address comes back unchanged.
QString nameFromAddress(QStringView address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    if (at <= 0)
        return address.toString();

    // Both results need named variables, because the labels and tokens below are views into them.
    // Lower case is what the word lists expect.
    const QString local = mail_text::lowerCase(address.first(at));
    const QString domain = mail_text::lowerCase(address.sliced(at + 1));
    const QList<QStringView> labels = QStringView(domain).split(u'.');
    // Takes the label before the last, or one further left when that is a registration suffix. The
    // four labels of shop.example.co.uk give index 2, "co", then 1, "example". The domain co.uk
    // has nothing further left and keeps "co".
    qsizetype index = labels.size() >= 2 ? labels.size() - 2 : 0;
    if (index > 0 && isSuffixLabel(labels[index]))
        --index;
    const QStringView organisation = labels[index];

    QList<QStringView> tokens;
    for (const QStringView piece : splitPieces(local, false)) {
        if (!isAllDigits(piece))
            tokens.append(piece);
    }
    // The contains() tests catch the word inside a longer piece, such as "noreply2", which the
    // word list would miss. A local part of digits and separators alone has no tokens and counts
    // as generic too.
    const bool generic = local.contains(u"noreply") || local.contains(u"no-reply") || tokens.isEmpty()
        || std::any_of(tokens.begin(), tokens.end(), isGenericWord);

    if (!isFreeMailLabel(organisation) && generic) {
        // A domain without an organisation label ("noreply@", "info@.com")
        // names nobody: the address itself is more telling than a blank.
        if (organisation.isEmpty())
            return address.toString();
        return brandName(organisation).value_or(capitaliseWord(organisation));
    }
    if (!tokens.isEmpty()) {
        QString name;
        for (const QStringView token : tokens) {
            if (!name.isEmpty())
                name += u' ';
            name += capitaliseWord(token);
        }
        return name;
    }
    return address.toString();
}

QString senderInitials(QStringView text)
{
    // When senderName() could only return the address, the domain is cut off so that it supplies
    // no letter. The first two pieces containing a letter count, so Ann Mary Smith gives AM.
    QString name = senderName(text);
    if (const qsizetype at = name.indexOf(u'@'); at >= 0)
        name.truncate(at);
    QList<QStringView> pieces;
    for (const QStringView piece : splitPieces(name, true)) {
        if (mail_text::containsLetter(piece))
            pieces.append(piece);
    }
    if (pieces.isEmpty())
        return u"?"_s;
    const auto first = [](QStringView piece) { return piece.first(mail_text::firstGraphemeLength(piece)); };
    if (pieces.size() == 1)
        return mail_text::upperCase(first(pieces[0]));
    return mail_text::upperCase(QString(first(pieces[0]) + first(pieces[1])));
}

QColor senderColor(QStringView text)
{
    static constexpr std::array<QRgb, 8> palette{0xFFE8684A, 0xFF3B82C4, 0xFF2E9E5B, 0xFF9B59B6,
                                                 0xFFD4A017, 0xFF16A2A5, 0xFFD9468F, 0xFF6C7AE0};
    // Only the lower-cased address enters the hash, so a sender keeps one colour whatever the
    // display name or letter case. For "ab" the hash is 97, then 97 * 31 + 98 = 3105, and 3105 % 8
    // picks entry 1. Changing the order or number of colours gives senders other colours.
    quint32 hash = 0;
    for (const QChar c : mail_text::lowerCase(senderEmail(text)))
        hash = (hash * 31u + c.unicode()) & 0x7FFFFFFFu;
    return QColor::fromRgba(palette[hash % palette.size()]);
}

QColor senderAvatarInk(QStringView text, bool darkTheme)
{
    // Keeps only the hue and fixes saturation and lightness, so the ink has the same strength for
    // each palette colour.
    const QColor base = senderColor(text).toHsl();
    return QColor::fromHslF(base.hslHueF(), 0.32f, darkTheme ? 0.72f : 0.35f).toRgb();
}

// ---------------------------------------------------------------------------
// Time labels

namespace {

enum class DateSkeleton { TimeLanguage, Time24, Time12, MonthDay, ShortDate, WeekdayMonthDay };

const char16_t *skeletonText(DateSkeleton skeleton)
{
    switch (skeleton) {
    case DateSkeleton::TimeLanguage:
        // In an ICU skeleton j asks for the hour form the language prefers, while H and h force
        // the 24-hour and 12-hour clock. The skeleton only names the fields; their order in the
        // label comes from the language.
        return u"jm";
    case DateSkeleton::Time24:
        return u"Hm";
    case DateSkeleton::Time12:
        return u"hm";
    case DateSkeleton::MonthDay:
        return u"MMMd";
    case DateSkeleton::ShortDate:
        return u"yMd";
    case DateSkeleton::WeekdayMonthDay:
        return u"MMMEd";
    }
    return u"jm";
}

// A formatter for the language's best pattern of a skeleton, working on wall
// clock times given as UTC (the zone conversion is done with Qt beforehand,
// so the labels and the day comparisons agree). Built once per thread.
icu::SimpleDateFormat *formatter(QStringView language, DateSkeleton skeleton)
{
    thread_local std::map<std::pair<QString, int>, std::unique_ptr<icu::SimpleDateFormat>> cache;
    // Like the text table, a language the client does not offer reads English.
    const QString code = appTextColumn(language) == 0 ? u"en"_s : canonicalLanguageCode(language).toString();
    // Creates an empty slot on first use. It is filled only at the end, so a failure on the way
    // returns null and the next call tries again. The pointer handed out stays owned by this
    // thread's cache.
    auto &slot = cache[{code, int(skeleton)}];
    if (slot)
        return slot.get();

    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(code.toLatin1().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return nullptr;
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeletonText(skeleton)), status);
    if (U_FAILURE(status))
        return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    // Proleptic Gregorian dates, as QDate counts them.
    auto calendar = std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(), locale, status);
    // By default ICU's calendar changes to Julian dates before October 1582. adoptCalendar() takes
    // ownership, hence release(). If the calendar could not be created, the format keeps the one
    // it was built with.
    if (U_SUCCESS(status)) {
        calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
        format->adoptCalendar(calendar.release());
    }
    // The zone belongs to the calendar, so it is set once the calendar is in place; this also
    // covers a format that kept its own.
    format->setTimeZone(*icu::TimeZone::getGMT());
    slot = std::move(format);
    return slot.get();
}

QString formatWallClock(QStringView language, DateSkeleton skeleton, const QDateTime &local)
{
    icu::SimpleDateFormat *format = formatter(language, skeleton);
    // Relabels the local date and time as UTC without shifting them: 14:05 at UTC+3 becomes 14:05
    // UTC, and the GMT formatter prints 14:05. The original instant would print 11:05.
    const QDateTime wall(local.date(), local.time(), Qt::UTC);
    // This fallback prints date and time together, whatever the skeleton asks for.
    if (!format)
        return QLocale(language.toString()).toString(wall, QLocale::ShortFormat);
    icu::UnicodeString text;
    format->format(UDate(wall.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

TimeLabelContext TimeLabelContext::current(const QString &language)
{
    TimeLabelContext context;
    context.language = language;
    // The platform's short time format tells its clock choice.
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    // The case of the hour letter decides: "HH:mm" means 24 hours, "h:mm AP" twelve. With neither
    // letter nothing is set here; mailTimeOfDay() follows the language's habit when there is no
    // value.
    if (format.contains(u'H'))
        context.use24HourClock = true;
    else if (format.contains(u'h'))
        context.use24HourClock = false;
    context.timeZone = QTimeZone::systemTimeZone();
    context.now = QDateTime::currentDateTimeUtc();
    return context;
}

// Each date is read in its own value's zone, so both must be converted to the same zone before the
// call.
bool sameDay(const QDateTime &a, const QDateTime &b)
{
    const QDate first = a.date();
    const QDate second = b.date();
    return first.year() == second.year() && first.month() == second.month() && first.day() == second.day();
}

QString mailTimeOfDay(const TimeLabelContext &context, const QDateTime &time)
{
    const DateSkeleton skeleton = !context.use24HourClock ? DateSkeleton::TimeLanguage
        : *context.use24HourClock                         ? DateSkeleton::Time24
                                                          : DateSkeleton::Time12;
    return formatWallClock(context.language, skeleton, time.toTimeZone(context.timeZone));
}

// Yesterday is tested before the year, so a mail of 31 December seen on 1 January says yesterday
// instead of showing a full date. A missing or invalid time gives an empty text.
QString mailListTime(const TimeLabelContext &context, const std::optional<QDateTime> &time)
{
    if (!time || !time->isValid())
        return QString();
    const QDateTime local = time->toTimeZone(context.timeZone);
    const QDateTime now = context.now.toTimeZone(context.timeZone);
    if (sameDay(local, now))
        return mailTimeOfDay(context, *time);
    if (sameDay(local, now.addSecs(-86400)))
        return appText(context.language, u"yesterday");
    if (local.date().year() == now.date().year())
        return formatWallClock(context.language, DateSkeleton::MonthDay, local);
    return formatWallClock(context.language, DateSkeleton::ShortDate, local);
}

QString mailFullTime(const TimeLabelContext &context, const std::optional<QDateTime> &time)
{
    if (!time || !time->isValid())
        return QString();
    const QDateTime local = time->toTimeZone(context.timeZone);
    // mailTimeOfDay() converts the zone itself and so gets the original time.
    return formatWallClock(context.language, DateSkeleton::WeekdayMonthDay, local) + u", "_s
        + mailTimeOfDay(context, *time);
}

QString mailDayLabel(const TimeLabelContext &context, const std::optional<QDateTime> &time)
{
    // Here a missing or invalid time gets a word, where the list and full labels stay empty.
    if (!time || !time->isValid())
        return appText(context.language, u"earlier");
    const QDate day = time->toTimeZone(context.timeZone).date();
    const QDate today = context.now.toTimeZone(context.timeZone).date();
    if (day == today)
        return appText(context.language, u"today");
    // The calendar day before, also when a clock change made that day 23 or
    // 25 hours long.
    if (day == today.addDays(-1))
        return appText(context.language, u"yesterday");
    // Noon is a time that clock changes normally leave alone, while midnight can be missing on
    // such a day. The skeleton has no time field, so the hour is only a carrier for the date.
    return formatWallClock(context.language, DateSkeleton::WeekdayMonthDay,
                           QDateTime(day, QTime(12, 0), context.timeZone));
}

QString kilobyteSizeLabel(qint64 bytes)
{
    // The unit stays at 1024 bytes for any size: 1536 gives "1.5 KB" and 5242880 gives "5120.0
    // KB". QString::number() writes a decimal point whatever the language.
    return QString::number(double(bytes) / 1024.0, 'f', 1) + u" KB"_s;
}
