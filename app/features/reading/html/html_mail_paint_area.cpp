/*
 * Shifts the painter by the item's own position, so that the view draws its document in the view's
 * coordinates whichever band the item covers.
 */
#include "features/reading/html/html_mail_paint_area.h"

#include "features/reading/html/html_mail_view.h"

#include <QPainter>

HtmlMailPaintArea::HtmlMailPaintArea(HtmlMailView *view)
    : QQuickPaintedItem(view)
    , _view(view)
{
    setAntialiasing(true);
    setFillColor(Qt::transparent);
    setAcceptedMouseButtons(Qt::NoButton);
}

void HtmlMailPaintArea::paint(QPainter *painter)
{
    painter->translate(-x(), -y());
    _view->paintDocument(painter, QRectF(x(), y(), width(), height()));
}
