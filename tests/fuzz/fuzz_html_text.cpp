// Feeds arbitrary text to the readable-text functions and compares each with
// its patterns run as regular expressions (ECMAScript semantics spelled out
// for PCRE2). A finding is a crash, a hang (the scanners must stay linear on
// any input), a difference from the patterns, or an output that breaks its
// own promise (trimmed, at most one empty line, no trailing blanks).

#include "core/html/html_text.h"
#include "core/html/mail_html.h"
#include "support/mail_text_patterns.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

namespace patterns = MailTextPatterns;

[[noreturn]] void violated(
    const char *what, const QString &input, const QString &got, const QString &expected)
{
    std::fprintf(stderr, "invariant broken: %s\ninput: %s\ngot: %s\nexpected: %s\n", what,
        input.toUtf8().constData(), got.toUtf8().constData(), expected.toUtf8().constData());
    std::abort();
}

void checkTidy(const QString &input, const QString &result)
{
    if (result != patterns::trim(result) || result.contains(u"\n\n\n"_s))
        violated("the result is not trimmed or has two empty lines in a row", input, result, QString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const QString decoded = decodeMailEntities(input);
    if (decoded != patterns::decode(input))
        violated("decodeMailEntities", input, decoded, patterns::decode(input));
    const QString stripped = stripHtmlToText(input);
    if (stripped != patterns::strip(input))
        violated("stripHtmlToText", input, stripped, patterns::strip(input));
    checkTidy(input, stripped);
    const QString tidied = tidyMailText(input);
    if (tidied != patterns::tidy(input))
        violated("tidyMailText", input, tidied, patterns::tidy(input));
    checkTidy(input, tidied);
    for (const QString &line : tidied.split(u'\n')) {
        if (line != patterns::trimLineEnd(line))
            violated("a line keeps trailing white space", input, tidied, QString());
    }
    const QString readable = readableMailText(input, input);
    if (readable != decodeMailEntities(tidyMailText(input)) && !patterns::trim(input).isEmpty())
        violated("readableMailText", input, readable, QString());
    const QString links = patterns::show(linkifyMailText(input));
    const QString expectedLinks = patterns::show(patterns::linkify(input));
    if (links != expectedLinks)
        violated("linkifyMailText", input, links, expectedLinks);
    return 0;
}
