/*
 * Checks the arithmetic that turns a work area and a DPI into a window rectangle, in logical
 * pixels and then in physical ones. geometry_data() fills a table with one case per row, the
 * inputs beside both expected rectangles, and geometry() runs once for each row. The physical
 * rectangle is derived from the logical one just computed, so truncation in the first step carries
 * into the second.
 */
#include "host/window_geometry.h"

#include <QTest>

using ondrel::host::toPhysical;
using ondrel::host::WindowGeometry;
using ondrel::host::windowGeometry;
using ondrel::host::WorkArea;

Q_DECLARE_METATYPE(WorkArea)
Q_DECLARE_METATYPE(WindowGeometry)

namespace {

WorkArea area(int left, int top, int right, int bottom)
{
    return WorkArea { left, top, right, bottom };
}

WindowGeometry rect(int x, int y, int width, int height)
{
    return WindowGeometry { x, y, width, height };
}

} // namespace

namespace QTest {
// QCOMPARE uses this to print both rectangles when they differ, for example as 10,10 1440x1000.
// The text is copied to the heap because Qt Test releases it with delete[].
template <> char *toString(const WindowGeometry &g)
{
    const QByteArray text = QByteArray::number(g.x) + ',' + QByteArray::number(g.y) + ' '
        + QByteArray::number(g.width) + 'x' + QByteArray::number(g.height);
    return qstrdup(text.constData());
}
} // namespace QTest

class TestWindowGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void geometry_data();
    void geometry();
};

void TestWindowGeometry::geometry_data()
{
    QTest::addColumn<WorkArea>("workArea");
    QTest::addColumn<unsigned>("dpi");
    QTest::addColumn<WindowGeometry>("logical");
    QTest::addColumn<WindowGeometry>("physical");

    QTest::newRow("1920x1040 at 96 dpi: both capped")
        << area(0, 0, 1920, 1040) << 96u << rect(10, 10, 1440, 1000) << rect(10, 10, 1440, 1000);
    // The scale is 144 / 96 = 1.5. The height is 1040 / 1.5 - 24 = 669.33, cut to 669, and back in
    // physical pixels 669 * 1.5 = 1003.5, cut to 1003.
    QTest::newRow("1920x1040 at 144 dpi: below the caps, fractions truncated")
        << area(0, 0, 1920, 1040) << 144u << rect(10, 10, 1256, 669) << rect(15, 15, 1884, 1003);
    QTest::newRow("1366x728 at 96 dpi: below the caps")
        << area(0, 0, 1366, 728) << 96u << rect(10, 10, 1342, 704) << rect(10, 10, 1342, 704);
    QTest::newRow("2560x1400 at 120 dpi: capped, origin truncated")
        << area(0, 0, 2560, 1400) << 120u << rect(10, 10, 1440, 1000) << rect(12, 12, 1800, 1250);
    QTest::newRow("work area not at the origin counts its extent only")
        << area(200, 40, 1566, 768) << 96u << rect(10, 10, 1342, 704) << rect(10, 10, 1342, 704);
    QTest::newRow("exactly at the caps")
        << area(0, 0, 1464, 1024) << 96u << rect(10, 10, 1440, 1000) << rect(10, 10, 1440, 1000);
    QTest::newRow("one pixel above the caps")
        << area(0, 0, 1465, 1025) << 96u << rect(10, 10, 1440, 1000) << rect(10, 10, 1440, 1000);
    // 20 - 24 = -4 and 10 - 24 = -14. Compared as unsigned numbers both are huge, so they count as
    // above the caps 1440 and 1000.
    QTest::newRow("smaller than the margin: the negative size becomes the cap")
        << area(0, 0, 20, 10) << 96u << rect(10, 10, 1440, 1000) << rect(10, 10, 1440, 1000);
    QTest::newRow("exactly the margin gives zero, not the cap")
        << area(0, 0, 24, 24) << 96u << rect(10, 10, 0, 0) << rect(10, 10, 0, 0);
    QTest::newRow("empty work area") << area(0, 0, 0, 0) << 96u << rect(10, 10, 1440, 1000)
                                     << rect(10, 10, 1440, 1000);
    QTest::newRow("192 dpi 4K") << area(0, 0, 3840, 2112) << 192u << rect(10, 10, 1440, 1000)
                                << rect(20, 20, 2880, 2000);
    QTest::newRow("a DPI of zero counts as 96")
        << area(0, 0, 1366, 728) << 0u << rect(10, 10, 1342, 704) << rect(10, 10, 1342, 704);
}

void TestWindowGeometry::geometry()
{
    // The names and types must match the columns added in geometry_data(), or the fetch aborts the
    // test.
    QFETCH(WorkArea, workArea);
    QFETCH(unsigned, dpi);
    QFETCH(WindowGeometry, logical);
    QFETCH(WindowGeometry, physical);

    const WindowGeometry computed = windowGeometry(workArea, dpi);
    QCOMPARE(computed, logical);
    QCOMPARE(toPhysical(computed, dpi), physical);
}

QTEST_APPLESS_MAIN(TestWindowGeometry)
#include "test_window_geometry.moc"
