#pragma once

// Lays out and paints a prepared mail document with litehtml, through Qt: fonts
// from the view's style sheet (QFont, QFontMetricsF), text with decorations,
// backgrounds, borders with radii, list markers and images. It also keeps what
// the view needs besides painting: the text runs in reading order (for
// selection and copying), the image each source shows, links and anchors.
//
// Images are not loaded here: the container asks for each source once through
// imageRequested and draws a placeholder until setImage answers.

// The library's text is UTF-8 (char) everywhere, as the client builds and
// links it.
#ifndef LITEHTML_UTF8
#define LITEHTML_UTF8
#endif
#include <litehtml/litehtml.h>

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

class MailHtmlContainer final : public litehtml::document_container
{
public:
    enum class ImageState
    {
        Pending,
        Ready,
        Failed,
    };

    // The side of the square a pending image takes when its size is not given.
    static constexpr int placeholderSize = 48;
    // The side of the broken-image icon.
    static constexpr int brokenSize = 22;
    // The space between that icon and the alt text beside it.
    static constexpr int brokenGap = 4;

    MailHtmlContainer();
    ~MailHtmlContainer();
    MailHtmlContainer(const MailHtmlContainer &) = delete;
    MailHtmlContainer &operator=(const MailHtmlContainer &) = delete;

    // Parses a whole HTML document (UTF-8). False when it cannot be read.
    bool setDocument(const QByteArray &html);
    bool hasDocument() const { return bool(_document); }
    // Lays the document out at this width and answers its height (0 without a
    // document). Throws what the layout throws.
    int layout(int width);
    int layoutWidth() const { return _width; }
    int height() const { return _height; }

    // Paints the part of the document inside clip (document coordinates).
    void paint(QPainter *painter, const QRectF &clip);

    // The image a source shows; sources the document names are asked for through
    // imageRequested once each.
    std::function<void(const QString &source)> imageRequested;
    void setImage(const QString &source, ImageState state, const QImage &image = QImage());
    // Forgets every image (another message).
    void resetImages() { _images.clear(); }
    // Whether any image is still pending; the angle the placeholders' progress
    // arc starts at.
    bool hasPendingImages() const;
    void setSpinnerAngle(int degrees) { _spinnerAngle = degrees; }
    // The broken-image icon, or what makes it when one is first drawn.
    void setBrokenIcon(const QImage &icon) { _brokenIcon = icon; }
    void setBrokenIcon(std::function<QImage()> make) { _makeBrokenIcon = std::move(make); }

    // For the document's image elements: the state of a source's image (a
    // source never asked for, an empty one included, is failed), the box a
    // broken image takes for its icon and alt text (the icon alone without alt
    // text) in the element's font, on one line or wrapped within a width, and
    // drawing it there.
    ImageState imageState(const std::string &source) const;
    // A broken image with alt text takes a line of the text around it for
    // each line of that text (`lineHeight`; 0: a line the icon's height, or
    // the font's if taller).
    litehtml::size brokenImageSize(
        const char *alt, litehtml::uint_ptr font, int width = 0, int lineHeight = 0) const;
    void drawBrokenImage(litehtml::uint_ptr hdc, const litehtml::position &box, const char *alt,
        litehtml::uint_ptr font, const litehtml::web_color &color, int lineHeight = 0) const;
    // While a list item draws its marker, the baseline of the item's first
    // line of text, where the marker sits as in a browser (none: centred on
    // the item's line height).
    void setListMarkerBaseline(std::optional<int> baseline) { _listMarkerBaseline = baseline; }

    // Links and pointer.
    std::function<void(const QString &url)> anchorClicked;
    // Hovering and clicking; each answers whether something must be repainted.
    bool mouseMove(QPointF point);
    bool mousePress(QPointF point);
    bool mouseRelease(QPointF point);
    bool mouseLeave();
    QString cursor() const { return _cursor; }
    // The link (href) of the element at point, or empty.
    QString linkAt(QPointF point) const;
    // The title (or alt text) of the image or element at point, or empty.
    QString toolTipAt(QPointF point) const;
    // The top of the element an in-document anchor names (id, or name of an a
    // element); -1 when there is none.
    int anchorTop(const QString &name) const;

    // Text selection, in reading order of the laid-out text.
    struct TextPosition
    {
        int run = -1;
        int offset = 0;
        friend bool operator==(const TextPosition &, const TextPosition &) = default;
    };
    TextPosition textPositionAt(QPointF point) const;
    void setSelection(TextPosition anchor, TextPosition focus);
    void selectAll();
    void clearSelection();
    bool hasSelection() const;
    QString selectedText() const;
    QString allText() const;

    // The colours the selection is drawn in.
    QColor selectionColor = QColor(0x40, 0x5B, 0xDD, 0x55);

    // litehtml::document_container
    litehtml::uint_ptr create_font(const litehtml::tchar_t *faceName, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics *fm) override;
    void delete_font(litehtml::uint_ptr hFont) override;
    int text_width(const litehtml::tchar_t *text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t *text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position &pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t *get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker &marker) override;
    void load_image(const litehtml::tchar_t *src, const litehtml::tchar_t *baseurl, bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t *src, const litehtml::tchar_t *baseurl, litehtml::size &sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint &bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders &borders, const litehtml::position &draw_pos,
                      bool root) override;
    void set_caption(const litehtml::tchar_t *caption) override;
    void set_base_url(const litehtml::tchar_t *base_url) override;
    void link(const std::shared_ptr<litehtml::document> &doc, const litehtml::element::ptr &el) override;
    void on_anchor_click(const litehtml::tchar_t *url, const litehtml::element::ptr &el) override;
    void set_cursor(const litehtml::tchar_t *cursor) override;
    void transform_text(litehtml::tstring &text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring &text, const litehtml::tstring &url, litehtml::tstring &baseurl) override;
    void set_clip(const litehtml::position &pos, const litehtml::border_radiuses &bdr_radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position &client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t *tag_name,
                                                      const litehtml::string_map &attributes,
                                                      const std::shared_ptr<litehtml::document> &doc) override;
    void get_media_features(litehtml::media_features &media) const override;
    void get_language(litehtml::tstring &language, litehtml::tstring &culture) const override;

private:
    struct Font
    {
        QFont font;
        QFontMetricsF metrics;
        unsigned decoration = 0;
        // Where the baseline lies below the top of a line of this font.
        int ascent = 0;
        // How tall its lower-case letters are.
        int xHeight = 0;
        // What rounding a space to whole pixels takes off it (or adds, when
        // negative).
        qreal spaceRemainder = 0;
    };
    struct Image
    {
        ImageState state = ImageState::Pending;
        QImage image;
    };
    struct TextRun
    {
        QRectF box;
        QString text;
        const Font *font = nullptr;
    };

    void _recordRuns();
    const Image *_image(const std::string &source) const;
    void _drawImage(QPainter *painter, const litehtml::background_paint &bg, const Image *image);
    void _drawPlaceholder(QPainter *painter, const QRectF &box) const;
    qreal _offsetX(int run, int offset) const;
    litehtml::element::ptr _elementAt(QPointF point) const;

    std::unique_ptr<litehtml::context> _context;
    litehtml::document::ptr _document;
    std::vector<std::unique_ptr<Font>> _fonts;
    QHash<QString, Image> _images;
    mutable QImage _brokenIcon;
    mutable std::function<QImage()> _makeBrokenIcon;
    int _spinnerAngle = 0;
    int _width = 0;
    int _height = 0;
    QString _cursor;
    int _clipDepth = 0;
    QPainter *_painter = nullptr;
    const Font *_paintFont = nullptr;

    bool _recording = false;
    std::optional<int> _listMarkerBaseline;
    std::vector<TextRun> _runs;
    // The run drawn at a position (document coordinates) of the last layout.
    QHash<quint64, int> _runAt;
    TextPosition _selectionStart;
    TextPosition _selectionEnd;
};
