// Runs the built ondrel-mailtool on JSON Lines calls of the detection,
// sender, search and analytics functions.

#include <QProcess>
#include <QTest>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// One answer line per call line, in order.
QList<Json> runCalls(const QList<Json> &calls)
{
    // dump() without an indent writes no line breaks and escapes those inside strings, so each
    // call stays on one line as JSON Lines needs.
    QByteArray input;
    for (const Json &call : calls)
        input += QByteArray::fromStdString(call.dump()) + '\n';
    // Two more lines follow the caller's calls: a malformed one and a valid one. The answer list
    // is therefore two longer than the list of calls, which both tests count on.
    input += "this line is not JSON\n";
    input += QByteArray::fromStdString(Json{{"fn", "senderInitials"}, {"text", "Ann Lee <ann@corp.example>"}}.dump())
        + '\n';

    QProcess tool;
    // The path macro has to expand to a string literal, because QStringLiteral builds its string
    // at compile time.
    tool.start(QStringLiteral(ONDREL_MAILTOOL_PATH), {QStringLiteral("--jsonl")});
    // Failures come back as an empty list, which the size checks in the tests turn into a test
    // failure.
    if (!tool.waitForStarted())
        return {};
    tool.write(input);
    // Closing the channel gives the tool its end of input; a tool that reads until then would
    // otherwise keep waiting and use up the minute below.
    tool.closeWriteChannel();
    // On a timeout the early return destroys the QProcess, which kills a tool that is still
    // running.
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return {};
    QList<Json> answers;
    for (const QByteArray &line : tool.readAllStandardOutput().split('\n')) {
        // Splitting at line breaks leaves an empty piece after the last one, and Json::parse would
        // throw on it.
        if (!line.isEmpty())
            answers.append(Json::parse(line.toStdString()));
    }
    return answers;
}

} // namespace

// Each slot starts the tool afresh through runCalls(), so no state carries over from one test to
// the other.
class TestMailtoolIntelligence : public QObject
{
    Q_OBJECT

private slots:
    void calls()
    {
        // In nlohmann's brace syntax, a list made up only of pairs that begin with a string
        // becomes an object; other lists become arrays. An added or dropped brace level can thus
        // change the JSON without a compile error.
        const Json item = {{"fromAddress", "John Smith <john@corp.example>"},
                           {"subject", "Invoice"},
                           {"snippet", ""},
                           {"isRead", false},
                           {"accountEmail", nullptr},
                           {"hasAttachments", true}};
        // Each pair holds a call and its whole expected answer. In the links case three addresses
        // give two results, since the trailing dot and bracket are cut off and the repeat is
        // dropped. The long link has 18 + 63 = 81 characters. Bad calls expect an "error" key in
        // place of "result".
        const QList<std::pair<Json, Json>> cases{
            {{{"fn", "extractVerificationCode"}, {"subject", "Код подтверждения"}, {"text", "123-456"}},
             {{"result", "123-456"}}},
            {{{"fn", "extractVerificationCode"}, {"subject", ""}, {"text", "Order 123456"}}, {{"result", nullptr}}},
            {{{"fn", "extractAmount"}, {"subject", ""}, {"text", "Total: $1\u00a0250.00"}},
             {{"result", "$1 250.00"}}},
            {{{"fn", "extractLinks"}, {"text", "https://a.example/x. (http://b.example/y) https://a.example/x"}},
             {{"result", {"https://a.example/x", "http://b.example/y"}}}},
            {{{"fn", "countLongLinks"}, {"text", "https://t.example/" + std::string(63, 'a')}}, {{"result", 1}}},
            {{{"fn", "senderName"}, {"text", "\"Ann Lee\" <ann@corp.example>"}}, {{"result", "Ann Lee"}}},
            {{{"fn", "senderEmail"}, {"text", "\"Ann Lee\" <ann@corp.example>"}}, {{"result", "ann@corp.example"}}},
            {{{"fn", "senderColor"}, {"text", "A <A@B>"}}, {{"result", "#9B59B6"}}},
            {{{"fn", "nameFromAddress"}, {"address", "noreply@github.com"}}, {{"result", "GitHub"}}},
            {{{"fn", "matchesMailSearch"}, {"item", item}, {"query", "from:\"john smith\" has:attachment"}},
             {{"result", true}}},
            {{{"fn", "matchesMailSearch"}, {"item", item}, {"query", "is:read"}}, {{"result", false}}},
            {{{"fn", "senderName"}}, {{"error", "argument \"text\" must be a string"}}},
            {{{"fn", "noSuchFunction"}}, {{"error", "unknown function: noSuchFunction"}}},
        };
        QList<Json> calls;
        for (const auto &[call, answer] : cases)
            calls.append(call);
        const QList<Json> answers = runCalls(calls);
        // QCOMPARE leaves the function on failure, so this check has to come before the answers
        // are indexed.
        QCOMPARE(answers.size(), cases.size() + 2);
        // Comparing the dumped text makes key order count as well, because ordered_json keeps the
        // order in which keys were read, and a failure prints both texts.
        for (qsizetype i = 0; i < cases.size(); ++i)
            QCOMPARE(QString::fromStdString(answers[i].dump()), QString::fromStdString(cases[i].second.dump()));
        // A malformed line gives an error, and the tool goes on.
        QVERIFY(answers[cases.size()].contains("error"));
        // The last answer belongs to the valid line sent after the malformed one: the initials of
        // "Ann Lee".
        QCOMPARE(QString::fromStdString(answers.back().dump()), QStringLiteral(R"({"result":"AL"})"));
    }

    void analytics()
    {
        // A fixed "now" keeps the day and week counts independent of the clock. The second message
        // leaves out its date, account and category to show how gaps are counted.
        const Json call = {{"fn", "analyticsFromMessages"},
                           {"now", "2024-03-05T12:00:00Z"},
                           {"items",
                            {{{"id", "1"},
                              {"from_address", "a@corp.example"},
                              {"sent_at", "2024-03-04T10:00:00Z"},
                              {"account_email", "me@ondrel.example"},
                              {"category", "finance"}},
                             {{"id", "2"}, {"from_address", "a@corp.example"}, {"is_read", true}}}}};
        const Json bad = {{"fn", "analyticsFromMessages"}, {"items", {{{"id", 5}}}}};
        const QList<Json> answers = runCalls({call, bad});
        // Two calls and the two lines added by runCalls() make four answers.
        QCOMPARE(answers.size(), 4);
        // at() throws when the key is missing, so an error answer cannot pass unnoticed.
        const Json &result = answers[0].at("result");
        QCOMPARE(result.at("total").get<int>(), 2);
        // The first message has no is_read and counts as unread; the second is marked as read.
        QCOMPARE(result.at("unread").get<int>(), 1);
        // The message without a category is counted under "primary".
        QCOMPARE(QString::fromStdString(result.at("categories").dump()),
                 QStringLiteral(R"([{"label":"finance","count":1},{"label":"primary","count":1}])"));
        QCOMPARE(QString::fromStdString(result.at("noisy_senders").dump()),
                 QStringLiteral(R"([{"label":"a@corp.example","count":2,"unread":1}])"));
        // The message without an account adds no entry, so the counts here sum to one although the
        // total is two.
        QCOMPARE(QString::fromStdString(result.at("accounts").dump()),
                 QStringLiteral(R"([{"label":"me@ondrel.example","count":1,"unread":1}])"));
        // The list ends with the day of "now". Its count is 0 because the only dated message was
        // sent the day before.
        QCOMPARE(result.at("daily").size(), std::size_t(14));
        QCOMPARE(QString::fromStdString(result.at("daily").back().dump()),
                 QStringLiteral(R"({"label":"2024-03-05","count":0})"));
        // Only the first message counts, sent 26 hours before "now"; the undated one is left out.
        QCOMPARE(result.at("last_week").get<int>(), 1);
        // There is one cell for each hour of a week, 7 * 24 = 168. Monday's hours come first, so
        // 10:00 on Monday is cell 0 * 24 + 10 = 10.
        QCOMPARE(result.at("heatmap").size(), std::size_t(168));
        QCOMPARE(result.at("heatmap").at(10).get<int>(), 1); // Monday 10:00 UTC
        QVERIFY(answers[1].contains("error")); // an item that does not read as a record
    }
};

QTEST_GUILESS_MAIN(TestMailtoolIntelligence)
#include "test_mailtool_intelligence.moc"
