// SPDX-License-Identifier: GPL-3.0-or-later
// A widget that shows one plot, drawn by the plots' painter at the widget's size.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "plots/figure.h"

namespace meteotab {

class PlotView : public QWidget {
  Q_OBJECT

 public:
  explicit PlotView(QWidget* parent = nullptr);

  const plots::Figure& figure() const { return figure_; }
  void setFigure(plots::Figure figure);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  plots::Figure figure_;
  // The figure drawn at the widget's size and pixel ratio: a repaint (an
  // overlapping window moved, a tab shown again) copies it instead of
  // drawing a long series again. Dropped when the figure changes.
  QPixmap picture_;
};

}  // namespace meteotab
