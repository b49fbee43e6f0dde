// Feeds arbitrary bytes, cleaned as the message view cleans them, to the
// view's page, layout and painting (offscreen): at two widths, with every
// image the page names answered as failed, then as a tiny image. A finding is
// a crash, a sanitizer report, a hang or a runaway allocation; a layout that
// throws is caught by the view (it falls back to the readable text) and is
// not a finding.

#include "features/reading/html/mail_html_container.h"
#include "features/reading/html/mail_html_document.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>

namespace {

// Lives until the process ends: destroying it in the exit handlers, after
// Qt's own statics, would crash.
QGuiApplication *application = nullptr;

void layOutAndPaint(const QByteArray &page, int width, bool imagesLoad)
{
    MailHtmlContainer container;
    QImage tiny(3, 2, QImage::Format_ARGB32);
    tiny.fill(Qt::red);
    container.imageRequested = [&container, &tiny, imagesLoad](const QString &source) {
        container.setImage(source, imagesLoad ? MailHtmlContainer::ImageState::Ready : MailHtmlContainer::ImageState::Failed,
                           tiny);
    };
    try {
        if (!container.setDocument(page))
            return;
        const int height = container.layout(width);
        // The part a window would show, at the top and further down.
        QImage canvas(width, 300, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        container.paint(&painter, QRectF(0, 0, width, 300));
        if (height > 600) {
            painter.translate(0, -(height / 2));
            container.paint(&painter, QRectF(0, height / 2, width, 300));
        }
        container.selectAll();
        (void)container.selectedText();
        (void)container.linkAt(QPointF(10, 10));
        (void)container.textPositionAt(QPointF(width / 2.0, height / 2.0));
    } catch (const std::exception &) {
        // The view shows the readable text instead.
    }
}

} // namespace

// Fontconfig's caches (Qt's font database) live until the process ends.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Mail bodies in the demo data stay well under this; longer inputs only slow the search.
    if (size > 64 * 1024)
        return 0;
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const MailHtmlDocument document(html, {});
    MailHtmlDocument::Addresses addresses;
    addresses.image = [](int index) { return QStringLiteral("ondrel-inline:") + QString::number(index); };
    addresses.brokenImage = QStringLiteral("ondrel-broken:");
    addresses.failed = [](int index) { return index % 2 == 1; };
    const QByteArray page = document.render(addresses);
    layOutAndPaint(page, 800, false);
    layOutAndPaint(page, 240, true);
    return 0;
}
