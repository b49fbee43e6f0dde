// The detectors, search and analytics at the sizes the client meets them:
//   - code + amount + long-link detection on a 20 KB message text (goal: under
//     100 µs together);
//   - the search rule over 10,000 list rows with a three-term query (goal:
//     under 3 ms);
//   - the local analytics of 10,000 list rows (goal: under 5 ms).
// Run from the build folder: ./bench_mail_intelligence

#include "core/mail/mail_intelligence.h"
#include "core/mail/mail_search.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

// A newsletter-like readable text of about 20 KB: prose in two languages with
// figures, dates, tracking links, and an order code and total near the end.
QString newsletterText()
{
    // The filler is full of figures that are neither a code nor a total: versions, dates, counts,
    // a phone number and a parcel number. Four of the five paragraphs hold a link, two of them
    // with a long query string.
    const QStringList paragraphs{
        u"Hello Anna, here is what happened in your workspace this week. 14 new comments were added to 3 "
        u"projects, and the release 2.14.1 went out on 2024-03-05 at 09:30."_s,
        u"Читайте подробности в нашем блоге: https://news.example.com/2024/03/weekly-digest?utm_source=mail"
        u"&utm_medium=email&utm_campaign=weekly_digest_2024_10&utm_content=header_link&mc_eid=8f2c1a"_s,
        u"Our support team answered 1 250 questions in March; the median reply took 42 minutes. Version 3.2 "
        u"of the desktop app is available at https://example.com/download."_s,
        u"Скидка действует до 31.03.2024 для всех тарифов. Подробнее — по ссылке "
        u"https://shop.example.ru/promo/spring?ref=newsletter&campaign=2024-spring&segment=active-users"
        u"&click_id=0a9f8e7d6c5b4a39281706f5e4d3c2b1."_s,
        u"Track your parcel 1Z999AA10123456784 at https://track.example.org/p/1Z999AA10123456784 or call "
        u"+1 800 555 0199 (Mon-Fri, 9-17)."_s,
    };
    QString text;
    // Counts up without limit; the remainder picks the paragraph, so index 5 starts again at
    // paragraph 0.
    int index = 0;
    while (text.size() < 20'000) // about 20 KB as UTF-8, mostly ASCII
        text += paragraphs[index++ % paragraphs.size()] + u"\n\n"_s;
    // Added after the loop so that a scan from the front has to pass all the filler first. The
    // code is split by a space, and the total has a space between thousands and a decimal comma.
    text += u"Order confirmation code: 482 913. Total charged: 1 499,00 ₽. Thank you!"_s;
    return text;
}

// Runs the three detectors one after another on the same text, so the time of one iteration is
// their sum, which is what the 100 µs goal is about. The subject has no digits, so the figures to
// be found are all in the text.
void detectCodeAmountLinks(benchmark::State &state)
{
    const QString subject = u"Your weekly digest"_s;
    const QString text = newsletterText();
    for (auto _ : state) {
        std::optional<QString> code = extractVerificationCode(subject, text);
        std::optional<QString> amount = extractAmount(subject, text);
        qsizetype longLinks = countLongLinks(text);
        benchmark::DoNotOptimize(code);
        benchmark::DoNotOptimize(amount);
        benchmark::DoNotOptimize(longLinks);
    }
    // Counts two bytes for each UTF-16 unit, so 20,000 units are 40,000 bytes; a rate based on
    // UTF-8 size would come out lower.
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
    state.counters["text_units"] = double(text.size());
}
BENCHMARK(detectCodeAmountLinks)->Unit(benchmark::kMicrosecond);

// The three parts on their own.
void detectCode(benchmark::State &state)
{
    // The same text as in the combined case, built outside the timed loop, so the separate times
    // can be set against the combined one.
    const QString text = newsletterText();
    for (auto _ : state)
        benchmark::DoNotOptimize(extractVerificationCode(u"Your weekly digest", text));
}
BENCHMARK(detectCode)->Unit(benchmark::kMicrosecond);

void detectAmount(benchmark::State &state)
{
    const QString text = newsletterText();
    for (auto _ : state)
        benchmark::DoNotOptimize(extractAmount(u"Your weekly digest", text));
}
BENCHMARK(detectAmount)->Unit(benchmark::kMicrosecond);

void detectLongLinks(benchmark::State &state)
{
    const QString text = newsletterText();
    for (auto _ : state)
        benchmark::DoNotOptimize(countLongLinks(text));
}
BENCHMARK(detectLongLinks)->Unit(benchmark::kMicrosecond);

// The seed is fixed and both languages have four senders and four subjects, so the two row sets
// get the same picks, read states and categories and differ only in their texts. Dates count back
// from the current time, so the ages stay alike from run to run.
QList<MessageListItem> listRows(qsizetype count, bool cyrillic)
{
    const QStringList senders = cyrillic
        ? QStringList{u"Мария Иванова <maria@почта.рф>"_s, u"Сбербанк <noreply@sberbank.ru>"_s,
                      u"Магазин <shop@market.example.ru>"_s, u"Пётр <petr@yandex.ru>"_s}
        : QStringList{u"John Smith <john@corp.example>"_s, u"GitHub <noreply@github.com>"_s,
                      u"Shop <orders@shop.example.com>"_s, u"anna.lee@gmail.com"_s};
    const QStringList subjects = cyrillic
        ? QStringList{u"Счёт за март"_s, u"Код подтверждения"_s, u"Ваш заказ отправлен"_s, u"Встреча в пятницу"_s}
        : QStringList{u"Invoice 42 for March"_s, u"[repo] New pull request #1234"_s, u"Your order has shipped"_s,
                      u"Lunch on Friday?"_s};
    // One snippet serves every row, so a word in it is present in all rows or in none.
    const QString snippet = cyrillic
        ? u"Здравствуйте! Направляем документы по вашему запросу, подробности во вложении письма."_s
        : u"Hi there, please find the documents you asked for attached; details are in the message."_s;
    QRandomGenerator random(42);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<MessageListItem> rows;
    rows.reserve(count);
    const QStringList categories{u"primary"_s, u"finance"_s, u"purchases"_s, u"newsletters"_s, u"security"_s};
    for (qsizetype i = 0; i < count; ++i) {
        MessageListItem row;
        row.id = QString::number(i);
        row.fromAddress = senders[random.bounded(int(senders.size()))];
        // About one row in four gets a bare address from 500 × 40 = 20,000 possible ones instead,
        // so the rows have many distinct senders and not just four.
        if (random.bounded(4) == 0)
            row.fromAddress = u"sender%1@list%2.example"_s.arg(random.bounded(500)).arg(random.bounded(40));
        row.subject = subjects[random.bounded(int(subjects.size()))];
        row.snippet = snippet;
        // About two thirds of the rows are read, which leaves a third for is:unread.
        row.isRead = random.bounded(3) != 0;
        row.accountEmail = random.bounded(2) ? u"me@ondrel.example"_s : u"work@corp.example"_s;
        row.hasAttachments = random.bounded(5) == 0;
        row.category = categories[random.bounded(int(categories.size()))];
        // Spread at random over the last 30 days; the rows are not sorted by date.
        row.sentAt = now.addSecs(-qint64(random.bounded(30 * 24 * 3600)));
        rows.append(row);
    }
    return rows;
}

// The list filter calls the text form once per row with the same query.
void searchRows(benchmark::State &state, bool cyrillic, const QString &query)
{
    const QList<MessageListItem> rows = listRows(10'000, cyrillic);
    qsizetype matched = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the matches of one pass and not a sum over
        // all iterations.
        matched = 0;
        for (const MessageListItem &row : rows)
            matched += matchesMailSearch(row, query) ? 1 : 0;
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * rows.size());
    state.counters["matched"] = double(matched);
}

// The sender named here is one of the four English ones, and "order" stands both in a subject and
// in that sender's address.
void searchAsciiRows(benchmark::State &state)
{
    searchRows(state, false, u"from:shop order is:unread"_s);
}
BENCHMARK(searchAsciiRows)->Unit(benchmark::kMillisecond);

// The first two words are in the shared English snippet and "nowhere" is in no generated field, so
// the matched counter is expected to be 0.
void searchPlainTermsFailingLate(benchmark::State &state)
{
    // Every term is looked for in every text of the row before failing.
    searchRows(state, false, u"documents message nowhere"_s);
}
BENCHMARK(searchPlainTermsFailingLate)->Unit(benchmark::kMillisecond);

// The query is in lower case while the sender is written "Магазин", so finding it takes case
// folding beyond ASCII.
void searchCyrillicRows(benchmark::State &state)
{
    searchRows(state, true, u"from:магазин заказ is:unread"_s);
}
BENCHMARK(searchCyrillicRows)->Unit(benchmark::kMillisecond);

void analyticsOfRows(benchmark::State &state)
{
    const QList<MessageListItem> rows = listRows(10'000, false);
    // Taken after the rows are made, so their dates do not lie ahead of it, and taken once, so
    // every iteration works on the same input.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        MailAnalytics analytics = analyticsFromMessages(rows, now);
        benchmark::DoNotOptimize(analytics);
    }
    state.SetItemsProcessed(state.iterations() * rows.size());
}
BENCHMARK(analyticsOfRows)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main(); the BENCHMARK lines above have registered their cases before it starts. It
// creates no Qt application object, so code timed here must work without one.
BENCHMARK_MAIN();
