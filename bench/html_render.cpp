// Renders mail HTML files as the message view shows them: each file is
// cleaned (prepareMailHtml), wrapped into the view's page (style sheet,
// images not found shown broken) and laid out and painted at a width, white
// behind it. Writes a PNG, and the page for a reference browser: the same
// cleaned page without the markup the view restates for its own layout.
//
//   ondrel_html_render WIDTH OUT_DIR FILE.html...
//   ondrel_html_render --ssim A.png B.png   the mean structural similarity of
//      two pictures of one size (luma, 8x8 windows every 4 pixels, the usual
//      constants), for ImageMagick builds whose compare lacks -metric SSIM
//   -> OUT_DIR/<name>.page.html, OUT_DIR/<name>.png, and one line per file on
//      stdout: <name> <height> <milliseconds>; the time of each step on stderr
// Runs without a display (QT_QPA_PLATFORM=offscreen).

#include "features/reading/html/mail_html_container.h"
#include "features/reading/html/mail_html_document.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

double ssim(const QImage &first, const QImage &second)
{
    const QImage a = first.convertToFormat(QImage::Format_Grayscale8);
    const QImage b = second.convertToFormat(QImage::Format_Grayscale8);
    constexpr int window = 8, step = 4;
    constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    int windows = 0;
    for (int y = 0; y + window <= a.height(); y += step) {
        for (int x = 0; x + window <= a.width(); x += step) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            for (int j = 0; j < window; ++j) {
                const uchar *ra = a.constScanLine(y + j) + x;
                const uchar *rb = b.constScanLine(y + j) + x;
                for (int i = 0; i < window; ++i) {
                    sa += ra[i];
                    sb += rb[i];
                    saa += double(ra[i]) * ra[i];
                    sbb += double(rb[i]) * rb[i];
                    sab += double(ra[i]) * rb[i];
                }
            }
            constexpr double n = window * window;
            const double ma = sa / n, mb = sb / n;
            const double va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
            total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    }
    return windows > 0 ? total / windows : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--ssim") {
        const QImage a(QString::fromLocal8Bit(argv[2])), b(QString::fromLocal8Bit(argv[3]));
        if (a.isNull() || b.isNull() || a.size() != b.size()) {
            std::fprintf(stderr, "ondrel_html_render: two readable pictures of one size are needed\n");
            return 2;
        }
        std::printf("%.4f\n", ssim(a, b));
        return 0;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: ondrel_html_render WIDTH OUT_DIR FILE.html...\n");
        return 2;
    }
    const int width = std::max(100, atoi(argv[1]));
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(out.path());
    QImageReader iconReader(u":/qt/qml/Ondrel/MailHtml/broken_image.svg"_s);
    iconReader.setScaledSize(QSize(MailHtmlContainer::brokenSize, MailHtmlContainer::brokenSize));
    const QImage brokenIcon = iconReader.read();
    int failures = 0;
    for (int i = 3; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: cannot read\n", argv[i]);
            ++failures;
            continue;
        }
        const QString name = QFileInfo(path).completeBaseName();
        const QString body = QString::fromUtf8(file.readAll());
        const MailHtmlDocument document(body, {});
        MailHtmlDocument::Addresses addresses;
        addresses.image = [](int index) { return u"ondrel-inline:"_s + QString::number(index); };
        addresses.brokenImage = u"ondrel-broken:"_s;
        addresses.failed = [](int) { return true; };
        const QByteArray page = document.render(addresses);
        // The browser gets the page without the markup restated for the
        // view's layout: what it draws is what the mail means, not what the
        // view made of it.
        const MailHtmlDocument reference(body, {}, MailHtmlDocument::Adjustments::None);
        QFile pageFile(out.filePath(name + u".page.html"_s));
        if (pageFile.open(QIODevice::WriteOnly))
            pageFile.write(reference.render(addresses));

        QElapsedTimer timer;
        timer.start();
        MailHtmlContainer container;
        container.setBrokenIcon(brokenIcon);
        // Offline: every image the page names is shown broken.
        container.imageRequested = [&container](const QString &source) {
            container.setImage(source, MailHtmlContainer::ImageState::Failed);
        };
        container.setDocument(page);
        const qint64 parsed = timer.elapsed();
        const int height = std::max(1, container.layout(width));
        const qint64 laidOut = timer.elapsed();
        QImage image(width, std::min(height, 20000), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            container.paint(&painter, QRectF(0, 0, width, image.height()));
        }
        const qint64 ms = timer.elapsed();
        image.save(out.filePath(name + u".png"_s));
        std::printf("%s %d %lld\n", qPrintable(name), height, ms);
        std::fprintf(stderr, "%s: parse %lld ms, layout %lld ms, paint %lld ms\n", qPrintable(name), parsed,
                     laidOut - parsed, ms - laidOut);
    }
    return failures == 0 ? 0 : 1;
}
