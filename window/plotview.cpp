// SPDX-License-Identifier: GPL-3.0-or-later
// The plot view: the painter of the plots on a widget.
#include "window/plotview.h"

#include <utility>

#include <QPainter>

#include "plots/draw.h"

namespace meteotab {

PlotView::PlotView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(480, 320);
  // paintEvent draws a pixmap of the widget's full size, so Qt need not erase the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlotView::setFigure(plots::Figure figure) {
  figure_ = std::move(figure);
  // An empty pixmap is 0 x 0, unlike any non-empty widget, so the next paint redraws.
  picture_ = QPixmap();
  update();
}

void PlotView::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  // A 480 x 320 widget at ratio 1.5 needs 720 x 480 pixels; a resize or a ratio change redraws.
  if (picture_.size() != pixels || picture_.devicePixelRatio() != ratio) {
    picture_ = QPixmap(pixels);
    picture_.setDevicePixelRatio(ratio);
    QPainter painter(&picture_);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    plots::drawFigure(painter, figure_, QRectF(rect()));
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

}  // namespace meteotab
