// The title-bar sender against the host's real chrome channel: one call per
// change of brightness or page background, nothing else, and nothing breaks
// without a host.

#include "channel/in_process_messenger.h"
#include "core/platform/window_chrome.h"
#include "host/chrome_channel.h"

#include <QTest>

using namespace Qt::StringLiterals;
using ondrel::host::ChromeChannel;
using ondrel::host::TitleBarChrome;
using ondrel::host::TitleBarLayer;

namespace {

class RecordingLayer final : public TitleBarLayer
{
public:
    void apply(const TitleBarChrome &chrome) override { applied.append(chrome); }
    QList<TitleBarChrome> applied;
};

// A sender as the root's QML makes it: properties first, then completion.
void complete(WindowChromeSync &sync, bool dark, const QColor &page, const QColor &text)
{
    sync.classBegin();
    sync.setDark(dark);
    sync.setPageColor(page);
    sync.setTextColor(text);
    sync.componentComplete();
}

} // namespace

class TestWindowChrome : public QObject
{
    Q_OBJECT

private slots:
    void oneCallPerThemeChange()
    {
        ondrel::InProcessMessenger messenger;
        RecordingLayer layer;
        ChromeChannel channel(&messenger, &layer);
        WindowChromeSync sync;
        sync.setMessenger(&messenger);

        complete(sync, true, QColor(u"#0B0C0D"_s), QColor(u"#F2F0EE"_s));
        QVERIFY(layer.applied.isEmpty()); // sent once the change is complete, not mid-way
        QTRY_COMPARE(layer.applied.size(), 1);
        QCOMPARE(layer.applied.last(), (TitleBarChrome{true, 0x000D0C0B, 0x00EEF0F2}));

        // A theme flip updates the three properties one by one: one call.
        sync.setDark(false);
        sync.setPageColor(QColor(u"#FAF8F6"_s));
        sync.setTextColor(QColor(u"#24211F"_s));
        QTRY_COMPARE(layer.applied.size(), 2);
        QCOMPARE(layer.applied.last(), (TitleBarChrome{false, 0x00F6F8FA, 0x001F2124}));
        QTest::qWait(20);
        QCOMPARE(layer.applied.size(), 2);

        // The text colour alone sends nothing; it travels with the next call.
        sync.setTextColor(QColor(u"#101010"_s));
        QTest::qWait(20);
        QCOMPARE(layer.applied.size(), 2);
        sync.setPageColor(QColor(u"#FFFFFF"_s));
        QTRY_COMPARE(layer.applied.size(), 3);
        QCOMPARE(layer.applied.last(), (TitleBarChrome{false, 0x00FFFFFF, 0x00101010}));

        // Changed and changed back before the comparison ran: nothing to send.
        sync.setDark(true);
        sync.setDark(false);
        QTest::qWait(20);
        QCOMPARE(layer.applied.size(), 3);

        // A translucent background reaches the host without its alpha.
        sync.setPageColor(QColor::fromRgba(0x40123456));
        QTRY_COMPARE(layer.applied.size(), 4);
        QCOMPARE(layer.applied.last().captionColour, 0x00563412u);
    }

    void withoutAHostNothingFails()
    {
        ondrel::InProcessMessenger messenger; // no handler on the channel
        WindowChromeSync sync;
        sync.setMessenger(&messenger);
        complete(sync, false, QColor(u"#FAF8F6"_s), QColor(u"#24211F"_s));
        QTest::qWait(20);

        // A host that appears later hears about the next change only.
        RecordingLayer layer;
        ChromeChannel channel(&messenger, &layer);
        sync.setDark(true);
        QTRY_COMPARE(layer.applied.size(), 1);
        QCOMPARE(layer.applied.last().dark, true);

        WindowChromeSync alone; // no messenger at all
        complete(alone, true, Qt::black, Qt::white);
        alone.setDark(false);
        QTest::qWait(20);
        QCOMPARE(layer.applied.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestWindowChrome)
#include "test_window_chrome.moc"
