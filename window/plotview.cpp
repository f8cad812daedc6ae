// The plot view: the painter of the plots on a widget.
#include "window/plotview.h"

#include <utility>

#include <QPainter>

#include "plots/draw.h"

namespace meteotab {

PlotView::PlotView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(480, 320);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlotView::setFigure(plots::Figure figure) {
  figure_ = std::move(figure);
  update();
}

void PlotView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  plots::drawFigure(painter, figure_, QRectF(rect()));
}

}  // namespace meteotab
