#pragma once

// The painted part of an HtmlMailView: a band of the document around what the
// enclosing reading pane shows, so a long message never needs a texture as
// tall as itself. The view places it and repaints it.

#include <QQuickPaintedItem>

class HtmlMailView;

class HtmlMailPaintArea : public QQuickPaintedItem
{
    Q_OBJECT

public:
    explicit HtmlMailPaintArea(HtmlMailView *view);
    void paint(QPainter *painter) override;

private:
    HtmlMailView *_view;
};
