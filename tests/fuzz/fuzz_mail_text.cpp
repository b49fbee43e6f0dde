// Feeds arbitrary text to the mail text functions: code, amount and link
// detection, sender names, initials and colours, and search matching. Besides
// crashes, sanitizer findings and hangs (the patterns must stay linear on long
// inputs), a finding is a result that breaks its own shape, and - on short
// inputs - a hand-written scan that disagrees with the pattern it evaluates.
//
// The first byte picks the encoding of the rest: even reads UTF-8, odd reads
// raw UTF-16 code units, so lone surrogates get in too. From 0xF0 on, the
// decoded text is repeated, to 1 Mi code units after 0xF0 and to 16 Ki
// after the others: long messages (a megabyte of digits, blanks and
// keywords) come from small inputs, and the fuzzer keeps its pace on the
// short ones. 16 Ki units already make quadratic work stand out. The first line is the subject and the search
// query, the rest the text; without a line break all of it is the text and
// the query.

#include "core/mail/mail_display.h"
#include "core/mail/mail_intelligence.h"
#include "core/mail/mail_search.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void violated(const char *what, const QString &input = QString())
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    if (!input.isNull())
        std::fprintf(stderr, "input: %s\n", input.toUtf8().constData());
    std::abort();
}

// Short inputs also go through the patterns themselves.
constexpr qsizetype patternCheckLimit = 200;

bool hasLoneSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(c))
            return true;
    }
    return false;
}

QString collapsed(QString text)
{
    static const QRegularExpression blanks(u'[' + mail_text::spaceClassBody() + u"]+"_s);
    static const QRegularExpression ends(u"^ | $"_s);
    return text.replace(blanks, u" "_s).remove(ends);
}

void checkCode(QStringView subject, QStringView text)
{
    const QString whole = subject + u'\n' + text;
    if (whole.size() <= patternCheckLimit && !hasLoneSurrogate(whole)) {
        static const QRegularExpression pattern(mail_patterns::codeContext());
        const QRegularExpressionMatch match = pattern.match(whole);
        const std::optional<mail_scan::TextSpan> keyword = mail_scan::findCodeKeyword(whole);
        if (match.hasMatch() != keyword.has_value()
            || (keyword && (keyword->start != match.capturedStart(0) || keyword->end != match.capturedEnd(0))))
            violated("the keyword scan disagrees with the pattern", whole);
    }

    const std::optional<QString> code = extractVerificationCode(subject, text);
    if (!code)
        return;
    const QString digits = QString(*code).remove(u'-').remove(u' ');
    const bool grouped = code->size() == 7 && digits.size() == 6;
    if (!(grouped || (code->size() == digits.size() && digits.size() >= 4 && digits.size() <= 8)))
        violated("a code has 4 to 8 digits, or two groups of three");
    for (const QChar c : digits) {
        if (!mail_text::isAsciiDigit(c.unicode()))
            violated("a code is made of digits");
    }
    if (!whole.contains(*code))
        violated("a code comes from the message");
}

void checkAmount(QStringView subject, QStringView text)
{
    const std::optional<QString> amount = extractAmount(subject, text);
    if (amount) {
        if (amount->isEmpty() || amount->startsWith(u' ') || amount->endsWith(u' ') || amount->contains(u"  "))
            violated("an amount is trimmed and its blanks collapsed");
        if (std::none_of(amount->begin(), amount->end(), [](QChar c) { return mail_text::isAsciiDigit(c.unicode()); }))
            violated("an amount has a digit");
    }
    const QString whole = subject + u'\n' + text;
    if (whole.size() > patternCheckLimit || hasLoneSurrogate(whole))
        return;
    static const QRegularExpression pattern(mail_patterns::amount());
    const QRegularExpressionMatch match = pattern.match(whole);
    const std::optional<mail_scan::TextSpan> span = mail_scan::findAmount(whole);
    if (match.hasMatch() != span.has_value()
        || (span && (span->start != match.capturedStart(1) || span->end != match.capturedEnd(1)))
        || (amount && collapsed(match.captured(1)) != *amount))
        violated("the amount scan disagrees with the pattern", whole);
}

void checkLinks(QStringView text)
{
    const QList<QUrl> links = extractLinks(text);
    for (const QUrl &link : links) {
        if (!link.isValid())
            violated("links are valid URLs");
        const QString scheme = link.scheme();
        if (scheme != u"http" && scheme != u"https")
            violated("links are web links");
    }
    if (countLongLinks(text) > links.size())
        violated("long links are some of the links");

    if (text.size() > patternCheckLimit || hasLoneSurrogate(text))
        return;
    static const QRegularExpression pattern(mail_patterns::link());
    QList<mail_scan::TextSpan> expected;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        expected.append({match.capturedStart(0), match.capturedEnd(0)});
    }
    if (mail_scan::findLinks(text) != expected)
        violated("the link scan disagrees with the pattern", text.toString());
}

void checkSender(QStringView text)
{
    const QString email = senderEmail(text);
    if (email != mail_text::trimmed(email))
        violated("the address is trimmed");
    (void)senderName(text);
    (void)nameFromAddress(text);
    const QString initials = senderInitials(text);
    if (initials.isEmpty())
        violated("initials are never empty");
    if (senderColor(text).alpha() != 255)
        violated("sender colours are opaque");

    if (text.size() > patternCheckLimit || hasLoneSurrogate(text))
        return;
    static const QRegularExpression pattern(namedAddressPattern());
    const QRegularExpressionMatch match = pattern.match(text);
    const std::optional<NamedAddress> named = matchNamedAddress(text);
    if (match.hasMatch() != named.has_value()
        || (named && (match.captured(1) != named->name || match.captured(2) != named->address)))
        violated("the named-address scan disagrees with the pattern", text.toString());
}

void checkSearch(QStringView query, QStringView text)
{
    // Every term is looked for in the item's texts, so the work grows with
    // the product of both: a search box holds a line, a list row a short
    // sender, subject and snippet.
    constexpr qsizetype fieldLimit = 4096;
    query = query.first(std::min(query.size(), fieldLimit));
    MessageListItem item;
    item.id = u"fuzz"_s;
    const qsizetype third = std::min(text.size() / 3, fieldLimit);
    item.fromAddress = text.first(third).toString();
    item.subject = text.sliced(third, third).toString();
    item.snippet = text.sliced(2 * third, std::min(text.size() - 2 * third, fieldLimit)).toString();
    item.accountEmail = query.first(std::min(query.size(), fieldLimit)).toString();
    item.isRead = text.size() % 2 == 0;
    const bool matched = matchesMailSearch(item, query);
    if (matched != matchesMailSearch(item, parseMailSearchQuery(query)))
        violated("the query text and its parsed form agree");

    if (query.size() > patternCheckLimit || hasLoneSurrogate(query))
        return;
    static const QRegularExpression pattern(mailSearchTermPattern());
    QStringList expected;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(mail_text::trimmed(query));
    while (matches.hasNext())
        expected.append(matches.next().captured(0));
    QStringList actual;
    for (const QStringView term : mailSearchTermTexts(query))
        actual.append(term.toString());
    if (actual != expected)
        violated("the search term cut disagrees with the pattern", query.toString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    QString input;
    if (data[0] % 2 == 0) {
        input = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    } else {
        const std::size_t units = (size - 1) / 2;
        input.resize(qsizetype(units));
        for (std::size_t i = 0; i < units; ++i)
            input[qsizetype(i)] = QChar(char16_t(data[1 + 2 * i] | (data[2 + 2 * i] << 8)));
    }

    if (data[0] >= 0xF0 && !input.isEmpty()) {
        const qsizetype longText = data[0] == 0xF0 ? 1 << 20 : 1 << 14;
        input = input.repeated((longText + input.size() - 1) / input.size());
    }

    const qsizetype lineEnd = input.indexOf(u'\n');
    const QStringView subject = lineEnd < 0 ? QStringView() : QStringView(input).first(lineEnd);
    const QStringView text = lineEnd < 0 ? QStringView(input) : QStringView(input).sliced(lineEnd + 1);

    checkCode(subject, text);
    checkAmount(subject, text);
    checkLinks(input);
    checkSender(subject);
    checkSender(input);
    checkSearch(lineEnd < 0 ? QStringView(input) : subject, text);
    return 0;
}
