// A widget that shows one plot, drawn by the plots' painter at the widget's size.
#pragma once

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
};

}  // namespace meteotab
