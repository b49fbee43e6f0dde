// Throughput of the mail HTML cleaning and of HTML-to-text, in bytes of HTML
// per second, on real templates and on generated newsletters.
//
//   ./bench_mail_html                       the built-in inputs
//   ONDREL_BENCH_HTML_DIR=DIR ./bench_mail_html   every *.html in DIR as one set
//
// The built-in set reads the shared sample mails (beside the repository) when
// they are there; the generated newsletters need nothing.

#include "core/html/html_text.h"
#include "core/html/mail_html.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A newsletter as mailing tools write them: a style sheet, nested layout
// tables with inline styles, tracked links, images and conditional comments.
QString generatedNewsletter(qsizetype targetSize, quint32 seed)
{
    // A fixed seed makes repeated runs of one build time the same document, so their figures can
    // be compared.
    QRandomGenerator random(seed);
    // The two entities go in raw, so the code under test meets them in body text and in alt
    // attributes. The accented and Cyrillic words take more bytes in UTF-8 than QString units.
    const QStringList words { u"offer"_s, u"weekly"_s, u"update"_s, u"members"_s, u"new"_s, u"collection"_s,
        u"free"_s, u"shipping"_s, u"today"_s, u"read"_s, u"more"_s, u"story"_s, u"Ünïcode"_s, u"café"_s,
        u"скидка"_s, u"&amp;"_s, u"&nbsp;"_s, u"2024"_s };
    // Each call draws from the shared generator, so adding or removing a call changes all text and
    // ids that follow it.
    const auto sentence = [&](int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += (i ? u" "_s : QString()) + words[random.bounded(int(words.size()))];
        return text;
    };
    QString html
        = u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Weekly news</title><style>"
          u"body{margin:0;padding:0}table{border-collapse:collapse}.btn{background:#405bdd;color:#fff;"
          u"padding:12px 20px;border-radius:6px;text-decoration:none}@media (max-width:600px){.col{"
          u"display:block!important;width:100%!important}}</style></head><body style=\"margin:0;"
          u"background:#f4f4f7\"><center><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\" "
          u"role=\"presentation\" style=\"width:600px\">"_s;
    int item = 0;
    // The size is counted in UTF-16 units and tested before a whole item is added, so the result
    // runs past the target by part of an item plus the footer, and no tag is ever cut in half.
    while (html.size() < targetSize) {
        ++item;
        const QString id = QString::number(random.bounded(1000000));
        // To an HTML parser each conditional block is one comment, so the table tags inside it do
        // not add to the nesting.
        html += u"<tr><td class=\"col\" style=\"padding:16px 24px;font-family:Helvetica,Arial,sans-serif;"
                u"font-size:15px;line-height:1.5;color:#333\"><!--[if mso]><table><tr><td width=\"560\">"
                u"<![endif]--><h2 style=\"margin:0 0 8px;font-size:20px\">"_s
            + sentence(5) + u"</h2><a href=\"https://news.example.com/r/"_s + id
            + u"?utm_source=newsletter&amp;utm_medium=email&amp;utm_campaign=weekly\"><img src=\"https://cdn."
              u"example.com/img/"_s
            + id + u".jpg\" srcset=\"//cdn.example.com/img/"_s + id + u"@2x.jpg 2x\" width=\"552\" alt=\""_s
            + sentence(3)
            + u"\" style=\"display:block;width:100%;height:auto;border:0\"></a><p style=\"margin:"
              u"8px 0\">"_s
            + sentence(40) + u" <b>"_s + sentence(3) + u"</b> "_s + sentence(20)
            + u"</p><p><a class=\"btn\" "
              u"href=\"https://news."
              u"example.com/item/"_s
            + QString::number(item) + u"\" onclick=\"track("_s + QString::number(item) + u")\">"_s
            + sentence(2) + u" →</a></p><!--[if mso]></td></tr></table><![endif]--></td></tr>\n"_s;
    }
    html += u"<tr><td style=\"font-size:12px;color:#888\"><a href=\"https://news.example.com/unsubscribe\">"
            u"Unsubscribe</a> · <a href=\"mailto:news@example.com\">Contact</a><img "
            u"src=\"https://t.example.com/"
            u"o.gif\" width=\"1\" height=\"1\" alt=\"\"></td></tr></table></center></body></html>"_s;
    return html;
}

// Built through setOf, which keeps the byte total in step with the documents; run() bases its
// throughput on that total.
struct InputSet
{
    QList<QString> documents;
    qint64 bytes = 0; // UTF-8 bytes, as the mail arrives
};

// Encodes each document once, before any timing, only to measure it: "café" is 4 QString units but
// counts as 5 bytes.
InputSet setOf(QList<QString> documents)
{
    InputSet set;
    set.documents = std::move(documents);
    for (const QString &document : set.documents)
        set.bytes += document.toUtf8().size();
    return set;
}

// Collects the folder's own files first, then each subfolder's, both sorted by name so that the
// order does not depend on the file system. A missing folder gives an empty set and a file that
// cannot be opened is left out.
InputSet htmlFilesIn(const QString &path)
{
    QList<QString> documents;
    QDir root(path);
    const QStringList files = root.entryList({ u"*.html"_s }, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile file(root.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            documents.append(QString::fromUtf8(file.readAll()));
    }
    for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const InputSet inner = htmlFilesIn(root.filePath(folder));
        documents += inner.documents;
    }
    // The inner sets' totals were dropped on the way, so the bytes are counted again over the
    // joined list.
    return setOf(documents);
}

// One iteration is a pass over the whole set, so the time per iteration grows with the number of
// documents while the byte rate stays comparable between sets.
void run(
    benchmark::State &state, const InputSet &set, const std::function<QString(const QString &)> &function)
{
    // An absent sample folder ends here: this case reports an error and the other cases still run.
    if (set.documents.isEmpty()) {
        state.SkipWithError("no input documents");
        return;
    }
    for (auto _ : state) {
        for (const QString &document : set.documents) {
            QString result = function(document);
            benchmark::DoNotOptimize(result);
        }
    }
    // A set of 2,000 bytes run for 50 iterations counts as 100,000 bytes.
    state.SetBytesProcessed(state.iterations() * set.bytes);
    state.counters["documents"] = double(set.documents.size());
}

// The lambdas hold their own copy of the set because they run only later, from
// RunSpecifiedBenchmarks, when the caller's temporary is gone.
void registerSet(const std::string &name, const InputSet &set)
{
    benchmark::RegisterBenchmark(("prepareMailHtml/" + name).c_str(),
        [set](benchmark::State &state) { run(state, set, &prepareMailHtml); });
    benchmark::RegisterBenchmark(("stripHtmlToText/" + name).c_str(),
        [set](benchmark::State &state) { run(state, set, &stripHtmlToText); });
}

} // namespace

int main(int argc, char **argv)
{
    // Unset and empty look the same here, and both choose the built-in sets.
    const QByteArray directory = qgetenv("ONDREL_BENCH_HTML_DIR");
    if (!directory.isEmpty()) {
        registerSet("inputs", htmlFilesIn(QString::fromLocal8Bit(directory)));
    } else {
        registerSet("corpus", htmlFilesIn(QStringLiteral(ONDREL_EMAIL_CORPUS)));
        registerSet("newsletter_100k", setOf({ generatedNewsletter(100 * 1024, 7) }));
        registerSet("newsletter_1m", setOf({ generatedNewsletter(1024 * 1024, 11) }));
        // Hostile structure: the parser's nesting limit keeps these linear.
        registerSet("nested_divs_100k", setOf({ u"<div>"_s.repeated(100000) + u"x"_s }));
    }
    // Registered with either kind of input. The text is extracted before the loop, so only the
    // link search is timed, and the rate counts bytes of that text, not of the HTML.
    benchmark::RegisterBenchmark("linkifyMailText/newsletter_text_100k", [](benchmark::State &state) {
        const QString text = readableMailText(QString(), generatedNewsletter(100 * 1024, 17));
        for (auto _ : state) {
            auto segments = linkifyMailText(text);
            benchmark::DoNotOptimize(segments);
        }
        state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
    });
    // All inputs have been read or generated by now, so even a run filtered to one case pays for
    // preparing every set.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
