// Runs the built ondrel-mailtool on JSON lines and on standard input for the
// HTML and text functions.

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs the tool with the arguments and input; returns its standard output.
QByteArray runTool(const QStringList &arguments, const QByteArray &input, int *exitCode = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral(ONDREL_MAILTOOL_PATH), arguments);
    // The returned text matches no expected output, so a tool that fails to start shows up as a
    // failed comparison. The caller's exitCode is left untouched on this path.
    if (!tool.waitForStarted())
        return "not started";
    tool.write(input);
    // Closing the channel gives the tool end of input once the written bytes are delivered; a tool
    // that reads to the end would otherwise keep waiting.
    tool.closeWriteChannel();
    tool.waitForFinished(60000);
    if (exitCode)
        *exitCode = tool.exitCode();
    return tool.readAllStandardOutput();
}

} // namespace

// Qt Test pairs each slot with the one of the same name plus _data and runs it once per row,
// starting a fresh tool process each time.
class TestMailtoolHtml : public QObject
{
    Q_OBJECT

private slots:
    void jsonLines_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QByteArray>("answer");
        // Decoding repeats on its own result: &amp;lt; becomes &lt; and then <, while &#65;
        // becomes A.
        QTest::newRow("decodeMailEntities")
            << QByteArray("{\"fn\":\"decodeMailEntities\",\"text\":\"&amp;lt;b&#65;\"}")
            << QByteArray("{\"result\":\"<bA\"}");
        QTest::newRow("stripHtmlToText")
            << QByteArray("{\"fn\":\"stripHtmlToText\",\"html\":\"<p>a</p><p>b</p>\"}")
            << QByteArray("{\"result\":\"a\\nb\"}");
        QTest::newRow("tidyMailText")
            << QByteArray("{\"fn\":\"tidyMailText\",\"text\":\"a \\r\\n\\r\\n\\r\\nb\"}")
            << QByteArray("{\"result\":\"a\\n\\nb\"}");
        // A bodyText of only blanks counts as empty, so the result comes from bodyHtml, where the
        // doubly escaped &amp;amp; ends up as a single &.
        QTest::newRow("readableText")
            << QByteArray("{\"fn\":\"readableText\",\"bodyText\":\" \",\"bodyHtml\":\"&amp;amp;\"}")
            << QByteArray("{\"result\":\"&\"}");
        QTest::newRow("linkify") << QByteArray(
            "{\"fn\":\"linkify\",\"text\":\"See <https://www.example.com/a>.\"}")
                                 << QByteArray("{\"result\":[{\"text\":\"See "
                                               "\"},{\"link\":\"https://www.example.com/"
                                               "a\",\"label\":\"example.com/…\"},{\"text\":\".\"}]}");
        QTest::newRow("isAllowedMailLink")
            << QByteArray("{\"fn\":\"isAllowedMailLink\",\"link\":\"javascript:x\"}")
            << QByteArray("{\"result\":false}");
        QTest::newRow("isAllowedMailImage")
            << QByteArray("{\"fn\":\"isAllowedMailImage\",\"src\":\"cid:a@b\"}")
            << QByteArray("{\"result\":true}");
        QTest::newRow("prepareMailHtml") << QByteArray(
            "{\"fn\":\"prepareMailHtml\",\"html\":\"<p onclick=\\\"x\\\">é<script>y</script></p>\"}")
                                         << QByteArray("{\"result\":\"<p>é</p>\"}");
        QTest::newRow("missing argument") << QByteArray(
            "{\"fn\":\"linkify\"}") << QByteArray("{\"error\":\"argument \\\"text\\\" must be a string\"}");
        QTest::newRow("argument of the wrong type")
            << QByteArray("{\"fn\":\"isAllowedMailImage\",\"src\":1}")
            << QByteArray("{\"error\":\"argument \\\"src\\\" must be a string\"}");
    }
    void jsonLines()
    {
        QFETCH(QByteArray, call);
        QFETCH(QByteArray, answer);
        // A malformed line before the call gives an error and the tool goes on.
        const QList<QByteArray> lines = runTool({ u"--jsonl"_s }, "{not json\n" + call + '\n').split('\n');
        // Two answers, each ended by a newline, split into three parts, the last one empty. This
        // check also ends the test before lines[1] is read when the output is too short, as with
        // "not started".
        QCOMPARE(lines.size(), 3);
        QVERIFY(QJsonDocument::fromJson(lines[0]).object().contains(u"error"_s));
        // Comparing parsed documents keeps key order and character escaping out of the result.
        QCOMPARE(QJsonDocument::fromJson(lines[1]), QJsonDocument::fromJson(answer));
    }

    void oneString_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("prepareMailHtml")
            << u"prepareMailHtml"_s << QByteArray("<a href=//x.org onclick=y>é</a>")
            << QByteArray("<a href=\"https://x.org\">é</a>");
        // The lone byte FF is not valid UTF-8 and comes out as U+FFFD, encoded EF BF BD.
        QTest::newRow("prepareMailHtml, ill-formed UTF-8")
            << u"prepareMailHtml"_s << QByteArray("<b>\xff</b>") << QByteArray("<b>\xEF\xBF\xBD</b>");
        QTest::newRow("stripHtmlToText")
            << u"stripHtmlToText"_s << QByteArray("<p>Привет</p><br>мир") << QByteArray("Привет\n\nмир");
        QTest::newRow("decodeMailEntities")
            << u"decodeMailEntities"_s << QByteArray("&#x1F600;&nbsp;") << QByteArray("\xF0\x9F\x98\x80 ");
        QTest::newRow("tidyMailText") << u"tidyMailText"_s << QByteArray("  a \r\n") << QByteArray("a");
    }
    void oneString()
    {
        QFETCH(QString, function);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        // Starting at -1 keeps a tool that never ran from passing as exit code 0.
        int exitCode = -1;
        // Here the function name is the sole argument and the output is compared byte for byte, so
        // an added final newline would fail.
        QCOMPARE(runTool({ function }, input, &exitCode), output);
        QCOMPARE(exitCode, 0);
    }
};

QTEST_GUILESS_MAIN(TestMailtoolHtml)
#include "test_mailtool_html.moc"
