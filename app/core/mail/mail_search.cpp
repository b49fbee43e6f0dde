/*
 * Turns a query text into terms and tests messages against them. mailSearchTermTexts cuts the
 * query into raw pieces; parseMailSearchQuery strips their quotes, lower-cases them and gives each
 * a kind; matchesTerm tests one term against one message. That template works on two
 * interchangeable holders: LoweredItem lowers a text when a term first needs it, PresetItem
 * borrows texts lowered earlier. The matchesMailSearch overloads differ in where the lowered texts
 * and the parsed query come from, and stop at the first term that fails.
 */
#include "core/mail/mail_search.h"

#include "core/mail/mail_display.h"

#include <algorithm>

using namespace Qt::StringLiterals;

using mail_text::isSpace;

// The terms are the matches, left to right, of
//     (?:[a-z]+:)?"[^"]+"|\S+
// (\S: not ECMAScript white space). Cut here by hand in one pass: every match
// starts at the next non-blank character; there the quoted form is tried
// first (with the prefix, then without), and the run of non-blanks otherwise.
QList<QStringView> mailSearchTermTexts(QStringView query)
{
    const QStringView text = mail_text::trimmed(query);
    QList<QStringView> terms;
    qsizetype noQuoteFrom = text.size(); // no '"' at or after this index
    bool quotesScanned = false;
    const auto closingQuote = [&](qsizetype open) -> qsizetype {
        // The first '"' after the one at `open`, when at least one other
        // character lies between them; -1 otherwise.
        if (quotesScanned && open + 1 >= noQuoteFrom)
            return -1;
        const qsizetype close = text.indexOf(u'"', open + 1);
        if (close < 0) {
            quotesScanned = true;
            noQuoteFrom = std::min(noQuoteFrom, open + 1);
            return -1;
        }
        // An empty pair of quotes is no quoted term, so the piece is cut as a run of non-blanks
        // instead: ""abc def" gives ""abc and def".
        return close > open + 1 ? close : -1;
    };

    qsizetype at = 0;
    while (at < text.size()) {
        if (isSpace(text[at].unicode())) {
            ++at;
            continue;
        }
        qsizetype end = -1;
        // In from:"john smith" the letters end at index 4, the opening quote is at 5 and the
        // closing one at 16, so the term ends before 17. From:"john smith" has no lower-case
        // prefix and is cut at the blank, into From:"john and smith".
        qsizetype letters = at;
        while (letters < text.size() && text[letters] >= u'a' && text[letters] <= u'z')
            ++letters;
        if (letters > at && letters + 1 < text.size() && text[letters] == u':' && text[letters + 1] == u'"') {
            if (const qsizetype close = closingQuote(letters + 1); close >= 0)
                end = close + 1;
        }
        if (end < 0 && text[at] == u'"') {
            if (const qsizetype close = closingQuote(at); close >= 0)
                end = close + 1;
        }
        if (end < 0) {
            // The character at `at` is known to be non-blank, so the piece has at least one
            // character and the outer loop always advances.
            end = at + 1;
            while (end < text.size() && !isSpace(text[end].unicode()))
                ++end;
        }
        // The pieces are views, not copies: the query's characters must outlive the returned list.
        terms.append(text.sliced(at, end - at));
        at = end;
    }
    return terms;
}

QString mailSearchTermPattern()
{
    // The body of the blank class goes into a negated class, which takes the place of \S. It has
    // to name the same characters as isSpace, or the pattern and the hand-written cut would
    // disagree.
    return uR"((?:[a-z]+:)?"[^"]+"|[^)"_s + mail_text::spaceClassBody() + u"]+"_s;
}

MailSearchQuery parseMailSearchQuery(QStringView query)
{
    MailSearchQuery parsed;
    for (const QStringView raw : mailSearchTermTexts(query)) {
        QString unquoted = raw.toString();
        // Quotes go wherever they stand in the piece, not just at its ends, so from:"john smith"
        // becomes from:john smith.
        unquoted.remove(u'"');
        const QString term = mail_text::lowerCase(unquoted);

        const qsizetype colon = term.indexOf(u':');
        // Only the first colon separates: subject:re:plan has the value re:plan. Without a colon,
        // or with one in front as in :x, the field is empty and the whole term is the value.
        const QStringView field = colon >= 1 ? QStringView(term).first(colon) : QStringView();
        const QStringView value = colon >= 1 ? QStringView(term).sliced(colon + 1) : QStringView(term);
        // This drops a bare "" and a prefix without a value, even when the field is unknown, as in
        // foo: with nothing after it.
        if (value.isEmpty())
            continue;

        MailSearchTerm result;
        // The values of is and has must match in full: is:unr is not short for is:unread but falls
        // through to plain text.
        if (field == u"from")
            result = {MailSearchTerm::Kind::From, value.toString()};
        else if (field == u"subject")
            result = {MailSearchTerm::Kind::Subject, value.toString()};
        else if (field == u"account")
            result = {MailSearchTerm::Kind::Account, value.toString()};
        else if (field == u"is" && value == u"unread")
            result = {MailSearchTerm::Kind::Unread, value.toString()};
        else if (field == u"is" && value == u"read")
            result = {MailSearchTerm::Kind::Read, value.toString()};
        else if (field == u"has" && (value == u"attachment" || value == u"attachments"))
            result = {MailSearchTerm::Kind::HasAttachments, value.toString()};
        else
            result = {MailSearchTerm::Kind::Text, term};
        parsed.terms.append(std::move(result));
    }
    return parsed;
}

namespace {

// One text of the item, lower-cased at most once per match.
class LoweredText
{
public:
    // Keeps only a view, so the text must outlive this object.
    explicit LoweredText(QStringView text)
        : _text(text)
    {
    }

    // Whether the lower-cased text contains the (already lower-case) value.
    bool contains(QStringView value)
    {
        return lowered().contains(value);
    }

    const QString &lowered()
    {
        // The optional tells a text not lowered yet from one that lowered to nothing, so an empty
        // subject is not processed again for each term.
        if (!_lowered)
            _lowered = mail_text::lowerCase(_text);
        return *_lowered;
    }

private:
    QStringView _text;
    std::optional<QString> _lowered;
};

// Borrows the item and its texts for the length of one match. A missing mailbox address becomes an
// empty view, in which no term value is found, since parsing drops empty values.
struct LoweredItem
{
    explicit LoweredItem(const MessageListItem &item)
        : item(item)
        , from(item.fromAddress)
        , subject(item.subject)
        , snippet(item.snippet)
        , account(item.accountEmail ? QStringView(*item.accountEmail) : QStringView())
    {
    }

    const MessageListItem &item;
    LoweredText from;
    LoweredText subject;
    LoweredText snippet;
    LoweredText account;
};

// Texts lowered beforehand, with the same interface.
class PresetText
{
public:
    explicit PresetText(const QString &lowered)
        : _lowered(lowered)
    {
    }
    bool contains(QStringView value) const { return _lowered.contains(value); }
    const QString &lowered() const { return _lowered; }

private:
    const QString &_lowered;
};

// Has the same member names as LoweredItem, which is what lets matchesTerm accept either. It
// refers to the item and the texts without copying, so both must outlive it.
struct PresetItem
{
    PresetItem(const MessageListItem &item, const MailSearchTexts &texts)
        : item(item)
        , from(texts.from)
        , subject(texts.subject)
        , snippet(texts.snippet)
        , account(texts.account)
    {
    }

    const MessageListItem &item;
    PresetText from;
    PresetText subject;
    PresetText snippet;
    PresetText account;
};

// Takes the holder by non-const reference because LoweredText fills its cache while it is being
// searched.
template <typename Item>
bool matchesTerm(Item &lowered, const MailSearchTerm &term)
{
    switch (term.kind) {
    case MailSearchTerm::Kind::From:
        return lowered.from.contains(term.value);
    case MailSearchTerm::Kind::Subject:
        return lowered.subject.contains(term.value);
    case MailSearchTerm::Kind::Account:
        return lowered.account.contains(term.value);
    case MailSearchTerm::Kind::Unread:
        return !lowered.item.isRead;
    case MailSearchTerm::Kind::Read:
        return lowered.item.isRead;
    case MailSearchTerm::Kind::HasAttachments:
        return lowered.item.hasAttachments;
    case MailSearchTerm::Kind::Text:
        break;
    }
    // The parts are joined with blanks, and lower-casing never carries across
    // a blank (a blank is neither cased nor case-ignorable): the lowered join
    // is the join of the lowered parts, and a value without a blank can only
    // lie within a single part.
    if (!term.value.contains(u' ')) {
        // The parts are tried in turn and the first hit ends the test, so with LoweredItem the
        // later texts may never be lowered.
        return lowered.from.contains(term.value) || lowered.subject.contains(term.value)
            || lowered.snippet.contains(term.value) || lowered.account.contains(term.value);
    }
    // A phrase with a blank may run across two parts: sender "Ann Lee" and subject "Budget" join
    // to "ann lee budget", which contains "lee budget" although neither part does.
    const QString joined = lowered.from.lowered() + u' ' + lowered.subject.lowered() + u' '
        + lowered.snippet.lowered() + u' ' + lowered.account.lowered();
    return joined.contains(term.value);
}

} // namespace

bool matchesMailSearch(const MessageListItem &item, const MailSearchQuery &query)
{
    // One holder serves all terms, so a text lowered for one term is reused by the next.
    LoweredItem lowered(item);
    return std::all_of(query.terms.begin(), query.terms.end(),
                       [&](const MailSearchTerm &term) { return matchesTerm(lowered, term); });
}

MailSearchTexts mailSearchTexts(const MessageListItem &item)
{
    // The values follow the declaration order of MailSearchTexts: sender, subject, snippet,
    // mailbox address.
    return {
        mail_text::lowerCase(item.fromAddress),
        mail_text::lowerCase(item.subject),
        mail_text::lowerCase(item.snippet),
        item.accountEmail ? mail_text::lowerCase(*item.accountEmail) : QString(),
    };
}

QString mailSearchLine(const MailSearchTexts &lowered)
{
    // Order and separators must stay equal to the join in matchesTerm. Empty parts keep their
    // blanks, so a row without a mailbox address ends in one.
    return lowered.from + u' ' + lowered.subject + u' ' + lowered.snippet + u' ' + lowered.account;
}

bool matchesMailSearch(const MessageListItem &item, const MailSearchTexts &lowered, const MailSearchQuery &query)
{
    PresetItem preset(item, lowered);
    return std::all_of(query.terms.begin(), query.terms.end(),
                       [&](const MailSearchTerm &term) { return matchesTerm(preset, term); });
}

bool matchesMailSearch(const MessageListItem &item, QStringView query)
{
    // Each thread has its own cached query, so no lock is needed.
    thread_local QString lastQuery;
    thread_local MailSearchQuery lastParsed;
    thread_local bool parsed = false;
    if (!parsed || query != lastQuery) {
        lastParsed = parseMailSearchQuery(query);
        // An owned copy, because the characters behind the view may be gone by the next call.
        lastQuery = query.toString();
        parsed = true;
    }
    return matchesMailSearch(item, lastParsed);
}
