// SPDX-License-Identifier: GPL-3.0-or-later
// The painter of the plots: title, panels with their axes, series, heat map
// and legend, all in logical pixels.
#include "plots/draw.h"
#include "plots/internal/png.h"
#include "plots/internal/stroke.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSvgGenerator>

#include "platform/error.h"
#include "platform/files.h"

namespace meteotab::plots {
namespace {

constexpr double kMargin = 14;
constexpr double kLegendSwatch = 18;
const QColor kFrameColour(120, 120, 120);
const QColor kGridColour(228, 228, 228);
const QColor kTextColour(30, 30, 30);

QFont plotFont(double pixelSize, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(static_cast<int>(pixelSize));
  font.setBold(bold);
  return font;
}

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }
QColor colour(Colour c) { return {c.red, c.green, c.blue}; }

// Maps values of a panel's axes to pixels of its plot rectangle.
struct Mapping {
  QRectF plot;
  const Axis* x;
  const Axis* y;
  double px(double v) const { return plot.left() + (v - x->min) / (x->max - x->min) * plot.width(); }
  double py(double v) const {
    const double t = (v - y->min) / (y->max - y->min);
    return y->reversed ? plot.top() + t * plot.height() : plot.bottom() - t * plot.height();
  }
};

// A polyline through the points, broken at NaN; where several points fall in
// one pixel column only the first, lowest, highest and last are kept, in
// their order, so the line looks the same.
QPainterPath linePath(const Series& series, const Mapping& map) {
  QPainterPath path;
  bool open = false;
  long column = 0;
  // The points of the current column: first, lowest, highest, last (indices).
  std::size_t first = 0, low = 0, high = 0, last = 0;
  bool pending = false;
  auto flush = [&] {
    if (!pending) return;
    std::size_t order[4] = {first, std::min(low, high), std::max(low, high), last};
    for (std::size_t k = 0; k < 4; ++k) {
      if (k > 0 && order[k] == order[k - 1]) continue;
      const QPointF point(map.px(series.x[order[k]]), map.py(series.y[order[k]]));
      if (open) {
        path.lineTo(point);
      } else {
        path.moveTo(point);
        open = true;
      }
    }
    pending = false;
  };
  for (std::size_t i = 0; i < series.y.size(); ++i) {
    const double y = series.y[i];
    if (!std::isfinite(y)) {
      flush();
      open = false;
      continue;
    }
    const auto c = static_cast<long>(std::floor(map.px(series.x[i])));
    if (pending && c == column) {
      if (y < series.y[low]) low = i;
      if (y > series.y[high]) high = i;
      last = i;
      continue;
    }
    flush();
    column = c;
    first = low = high = last = i;
    pending = true;
  }
  flush();
  return path;
}

void drawBars(QPainter& painter, const Series& series, const Mapping& map) {
  const double width = std::abs(map.px(series.barWidth) - map.px(0));
  const double zero = map.py(std::clamp(0.0, map.y->min, map.y->max));
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour(series.colour));
  if (width >= 1.5) {
    for (std::size_t i = 0; i < series.y.size(); ++i) {
      if (!std::isfinite(series.y[i])) continue;
      const double left = map.px(series.x[i]) - width / 2;
      const double top = map.py(series.y[i]);
      painter.drawRect(QRectF(QPointF(left, std::min(top, zero)), QPointF(left + width, std::max(top, zero))));
    }
    return;
  }
  // Narrower than a pixel and a half: one bar a pixel column, to the value
  // farthest from zero in it.
  long column = 0;
  double extreme = 0;
  bool pending = false;
  auto flush = [&] {
    if (!pending || extreme == 0) return;
    const double top = map.py(extreme);
    painter.drawRect(QRectF(QPointF(static_cast<double>(column), std::min(top, zero)),
                            QPointF(static_cast<double>(column) + 1, std::max(top, zero))));
  };
  for (std::size_t i = 0; i < series.y.size(); ++i) {
    if (!std::isfinite(series.y[i])) continue;
    const auto c = static_cast<long>(std::floor(map.px(series.x[i])));
    if (!pending || c != column) {
      flush();
      column = c;
      extreme = 0;
      pending = true;
    }
    if (std::abs(series.y[i]) > std::abs(extreme)) extreme = series.y[i];
  }
  flush();
}

void drawPoints(QPainter& painter, const Series& series, const Mapping& map, bool ring) {
  const double radius = series.pointRadius > 0 ? series.pointRadius : ring ? 4.5 : 2.5;
  // Large dots (a map's stations) get a thin outline, so that pale ones show.
  const QPen dotPen = series.pointRadius > 0 ? QPen(QColor(70, 70, 70), 0.7) : QPen(Qt::NoPen);
  painter.setPen(ring ? QPen(colour(series.colour), 1.6) : dotPen);
  painter.setBrush(ring ? QBrush(Qt::NoBrush) : QBrush(colour(series.colour)));
  for (std::size_t i = 0; i < series.y.size(); ++i) {
    if (!std::isfinite(series.y[i])) continue;
    painter.drawEllipse(QPointF(map.px(series.x[i]), map.py(series.y[i])), radius, radius);
  }
}

// Each run of points where both edges have a value as one filled polygon;
// with more points than pixel columns (a century of months), one rectangle a
// column from its lowest to its highest edge instead, which looks the same
// and fills several times faster.
void drawBand(QPainter& painter, const Series& series, const Mapping& map) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour(series.colour));
  const std::size_t count = std::min({series.x.size(), series.y.size(), series.low.size()});
  if (static_cast<double>(count) > map.plot.width()) {
    long column = 0;
    double top = 0, bottom = 0;
    bool pending = false;
    auto flush = [&] {
      if (pending)
        painter.drawRect(QRectF(QPointF(static_cast<double>(column), top), QPointF(static_cast<double>(column) + 1, bottom)));
    };
    for (std::size_t i = 0; i < count; ++i) {
      if (!std::isfinite(series.y[i]) || !std::isfinite(series.low[i])) continue;
      const auto c = static_cast<long>(std::floor(map.px(series.x[i])));
      const double high = map.py(series.y[i]);
      const double low = map.py(series.low[i]);
      if (!pending || c != column) {
        flush();
        column = c;
        top = std::min(high, low);
        bottom = std::max(high, low);
        pending = true;
      }
      top = std::min({top, high, low});
      bottom = std::max({bottom, high, low});
    }
    flush();
    return;
  }
  std::size_t start = 0;
  while (start < count) {
    while (start < count && !(std::isfinite(series.y[start]) && std::isfinite(series.low[start]))) ++start;
    std::size_t end = start;
    while (end < count && std::isfinite(series.y[end]) && std::isfinite(series.low[end])) ++end;
    if (end > start) {
      QPolygonF polygon;
      for (std::size_t i = start; i < end; ++i) polygon << QPointF(map.px(series.x[i]), map.py(series.y[i]));
      for (std::size_t i = end; i-- > start;) polygon << QPointF(map.px(series.x[i]), map.py(series.low[i]));
      // A single point still shows, as a short vertical stroke.
      if (end - start == 1) {
        painter.setPen(QPen(colour(series.colour), 2));
        painter.drawPolyline(polygon);
        painter.setPen(Qt::NoPen);
      } else {
        painter.drawPolygon(polygon);
      }
    }
    start = end;
  }
}

void drawSeries(QPainter& painter, const Series& series, const Mapping& map) {
  switch (series.mark) {
    case Mark::Band:
      drawBand(painter, series, map);
      return;
    case Mark::Bars:
      drawBars(painter, series, map);
      return;
    case Mark::Points:
    case Mark::Markers:
      drawPoints(painter, series, map, series.mark == Mark::Markers);
      return;
    case Mark::Line:
    case Mark::LineAndPoints: {
      // A line with more points than its panel has pixel columns (decades of
      // days) is drawn one device pixel wide: Qt strokes such a pen about ten
      // times faster (50000 days: 0.1 s instead of 1.5 s), and so dense a
      // line shows as a band all the same.
      const bool dense = static_cast<double>(series.y.size()) > map.plot.width();
      QPen pen(colour(series.colour), dense ? 1.0 : 1.3);
      pen.setCosmetic(dense);
      if (series.dashed) pen.setStyle(Qt::DashLine);
      pen.setJoinStyle(Qt::RoundJoin);
      painter.setBrush(Qt::NoBrush);
      // A dash pattern would start again in every piece; a cosmetic pen is
      // stroked by another, fast, path of Qt's; and an SVG document is not
      // filled at all, so it keeps one path a line.
      const QPaintEngine* engine = painter.paintEngine();
      const bool raster = engine != nullptr && engine->type() == QPaintEngine::Raster;
      if (dense || series.dashed || !raster) {
        painter.setPen(pen);
        painter.drawPath(linePath(series, map));
      } else {
        strokeInPieces(painter, linePath(series, map), pen);
      }
      if (series.mark == Mark::LineAndPoints) drawPoints(painter, series, map, false);
      return;
    }
  }
}

void drawHeatMap(QPainter& painter, const HeatMap& map, const Mapping& mapping) {
  painter.setPen(Qt::NoPen);
  for (int row = 0; row < map.rows; ++row) {
    for (int column = 0; column < map.columns; ++column) {
      const int step = map.cell(column, row);
      if (step < 0 || step >= static_cast<int>(map.palette.size())) continue;
      const double x = map.x0 + column;
      const double y = map.y0 + row;
      const QPointF a(mapping.px(x - 0.5), mapping.py(y - 0.5));
      const QPointF b(mapping.px(x + 0.5), mapping.py(y + 0.5));
      painter.setBrush(colour(map.palette[static_cast<std::size_t>(step)]));
      // A hair wider than the cell so that no seam shows between cells.
      painter.drawRect(QRectF(a, b).normalized().adjusted(0, 0, 0.4, 0.4));
    }
  }
}

// Thin dashed lines across the plot with their labels at the top, in three
// staggered rows so that the labels of close events overlap less; a label
// that would leave the plot on the right stands left of its line.
void drawEvents(QPainter& painter, const std::vector<EventLine>& events, const Mapping& map) {
  painter.setFont(plotFont(10));
  const QFontMetricsF metrics(painter.font());
  for (std::size_t i = 0; i < events.size(); ++i) {
    const EventLine& event = events[i];
    const double x = map.px(event.x);
    QPen pen(colour(event.colour), 1);
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.drawLine(QPointF(x, map.plot.top()), QPointF(x, map.plot.bottom()));
    const QString label = text(event.label);
    const double width = metrics.horizontalAdvance(label);
    const double left = x + 3 + width <= map.plot.right() ? x + 3 : x - 3 - width;
    const double baseline = map.plot.top() + 2 + metrics.ascent() + static_cast<double>(i % 3) * metrics.height();
    // A pale ground under the label keeps it legible over a dense series.
    painter.fillRect(QRectF(left - 1, baseline - metrics.ascent(), width + 2, metrics.height()),
                     QColor(255, 255, 255, 200));
    painter.setPen(colour(event.colour));
    painter.drawText(QPointF(left, baseline), label);
  }
}

// The legend of a panel in one row ending at `right`, its top at `top`.
void drawLegend(QPainter& painter, const Panel& panel, double right, double top, double height) {
  painter.setFont(plotFont(12));
  const QFontMetricsF metrics(painter.font());
  double x = right;
  if (panel.heatMap) {
    const HeatMap& map = *panel.heatMap;
    const double step = 9;
    const double barWidth = step * static_cast<double>(map.palette.size());
    x -= barWidth;
    const double barTop = top + 2;
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < map.palette.size(); ++i) {
      painter.setBrush(colour(map.palette[i]));
      painter.drawRect(QRectF(x + step * static_cast<double>(i), barTop, step + 0.4, 10));
    }
    painter.setPen(kTextColour);
    painter.setFont(plotFont(10));
    const QFontMetricsF small(painter.font());
    for (const Tick& tick : map.legendTicks) {
      const QString label = text(tick.label);
      const double centre = x + step * (tick.at + 0.5);
      painter.drawText(QPointF(centre - small.horizontalAdvance(label) / 2, barTop + 10 + small.ascent()), label);
    }
    painter.setFont(plotFont(12));
    const QString title = text(map.legendTitle);
    x -= metrics.horizontalAdvance(title) + 10;
    painter.drawText(QPointF(x, top + metrics.ascent()), title);
    return;
  }
  // Right to left, so the last series stands at the right end.
  for (auto it = panel.series.rbegin(); it != panel.series.rend(); ++it) {
    if (it->name.empty()) continue;
    const QString label = text(it->name);
    x -= metrics.horizontalAdvance(label);
    painter.setPen(kTextColour);
    painter.drawText(QPointF(x, top + (height + metrics.ascent() - metrics.descent()) / 2), label);
    x -= kLegendSwatch + 5;
    const double middle = top + height / 2;
    switch (it->mark) {
      case Mark::Bars:
      case Mark::Band:
        // Hollow for a series with nothing drawn: a period without data.
        if (it->validCount() == 0) {
          painter.setPen(QPen(colour(it->colour), 1.4));
          painter.setBrush(Qt::NoBrush);
        } else {
          painter.setPen(Qt::NoPen);
          painter.setBrush(colour(it->colour));
        }
        painter.drawRect(QRectF(x + 3, middle - 5, kLegendSwatch - 6, 10));
        break;
      case Mark::Points:
      case Mark::Markers: {
        const bool ring = it->mark == Mark::Markers;
        painter.setPen(ring ? QPen(colour(it->colour), 1.6) : QPen(Qt::NoPen));
        painter.setBrush(ring ? QBrush(Qt::NoBrush) : QBrush(colour(it->colour)));
        painter.drawEllipse(QPointF(x + kLegendSwatch / 2, middle), ring ? 4.5 : 3, ring ? 4.5 : 3);
        break;
      }
      case Mark::Line:
      case Mark::LineAndPoints: {
        QPen pen(colour(it->colour), 2);
        if (it->dashed) pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.drawLine(QPointF(x, middle), QPointF(x + kLegendSwatch, middle));
        break;
      }
    }
    x -= 16;
  }
}

void drawPanel(QPainter& painter, const Panel& panel, const QRectF& area, double leftMargin) {
  const double legendHeight = 20;
  const QFontMetricsF tickMetrics(plotFont(12));
  const double bottomMargin = tickMetrics.height() + 6 + (panel.x.title.empty() ? 0 : tickMetrics.height() + 4);
  const QRectF plot(area.left() + leftMargin, area.top() + legendHeight + 4,
                    std::max(10.0, area.width() - leftMargin - kMargin),
                    std::max(10.0, area.height() - legendHeight - 4 - bottomMargin));
  const Mapping map{plot, &panel.x, &panel.y};

  drawLegend(painter, panel, plot.right(), area.top(), legendHeight);

  // Grid and ticks.
  painter.setFont(plotFont(12));
  painter.setPen(QPen(kGridColour, 1));
  for (const Tick& tick : panel.y.ticks) painter.drawLine(QPointF(plot.left(), map.py(tick.at)), QPointF(plot.right(), map.py(tick.at)));
  if (!panel.heatMap) {
    for (const Tick& tick : panel.x.ticks) painter.drawLine(QPointF(map.px(tick.at), plot.top()), QPointF(map.px(tick.at), plot.bottom()));
  }
  painter.setPen(kTextColour);
  for (const Tick& tick : panel.y.ticks) {
    const QString label = text(tick.label);
    painter.drawText(QPointF(plot.left() - 6 - tickMetrics.horizontalAdvance(label),
                             map.py(tick.at) + (tickMetrics.ascent() - tickMetrics.descent()) / 2),
                     label);
  }
  for (const Tick& tick : panel.x.ticks) {
    const QString label = text(tick.label);
    painter.drawText(QPointF(map.px(tick.at) - tickMetrics.horizontalAdvance(label) / 2,
                             plot.bottom() + 4 + tickMetrics.ascent()),
                     label);
  }
  if (!panel.x.title.empty()) {
    const QString title = text(panel.x.title);
    painter.drawText(QPointF(plot.center().x() - tickMetrics.horizontalAdvance(title) / 2,
                             plot.bottom() + 8 + tickMetrics.height() + tickMetrics.ascent()),
                     title);
  }
  if (!panel.y.title.empty()) {
    painter.save();
    const QString title = text(panel.y.title);
    painter.translate(area.left() + tickMetrics.ascent() + 2, plot.center().y() + tickMetrics.horizontalAdvance(title) / 2);
    painter.rotate(-90);
    painter.drawText(QPointF(0, 0), title);
    painter.restore();
  }

  painter.save();
  painter.setClipRect(plot);
  if (panel.heatMap) drawHeatMap(painter, *panel.heatMap, map);
  if (panel.zeroLine) {
    painter.setPen(QPen(QColor(90, 90, 90), 1));
    painter.drawLine(QPointF(plot.left(), map.py(*panel.zeroLine)), QPointF(plot.right(), map.py(*panel.zeroLine)));
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const Series& series : panel.series) drawSeries(painter, series, map);
  drawEvents(painter, panel.events, map);
  painter.restore();

  painter.setPen(QPen(kFrameColour, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(plot);
  if (!panel.note.empty()) {
    painter.setFont(plotFont(14));
    painter.setPen(QColor(110, 110, 110));
    painter.drawText(plot, Qt::AlignCenter, text(panel.note));
  }
}

}  // namespace

void strokeInPieces(QPainter& painter, const QPainterPath& path, const QPen& pen) {
  constexpr int kPieceSegments = 4;
  QPen piecePen = pen;
  piecePen.setCapStyle(Qt::RoundCap);
  const int count = path.elementCount();
  int start = 0;
  while (start < count) {
    int end = start + 1;  // one past the subpath's last point
    while (end < count && !path.elementAt(end).isMoveTo()) ++end;
    const int segments = end - start - 1;
    if (segments <= kPieceSegments) {
      QPainterPath whole;
      whole.moveTo(path.elementAt(start));
      for (int k = start + 1; k < end; ++k) whole.lineTo(path.elementAt(k));
      painter.setPen(pen);
      painter.drawPath(whole);
    } else {
      painter.setPen(piecePen);
      for (int first = start; first < end - 1;) {
        QPainterPath piece;
        piece.moveTo(path.elementAt(first));
        int last = std::min(first + kPieceSegments, end - 1);
        if (end - 1 - last == 1) ++last;  // no piece of one segment: Qt draws those otherwise
        for (int k = first + 1; k <= last; ++k) piece.lineTo(path.elementAt(k));
        painter.drawPath(piece);
        first = last;
      }
    }
    start = end;
  }
}

void drawFigure(QPainter& painter, const Figure& figure, const QRectF& area) {
  painter.save();
  painter.fillRect(area, Qt::white);
  double top = area.top() + kMargin;
  painter.setPen(kTextColour);
  const QFont titleFont = plotFont(16, true);
  painter.setFont(titleFont);
  const QRectF titleBox(area.left() + kMargin, top, area.width() - 2 * kMargin, QFontMetricsF(titleFont).height());
  painter.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop, text(figure.title));
  top = titleBox.bottom() + 2;
  if (!figure.subtitle.empty()) {
    const QFont subtitleFont = plotFont(13);
    painter.setFont(subtitleFont);
    const QRectF box(area.left() + kMargin, top, area.width() - 2 * kMargin, QFontMetricsF(subtitleFont).height());
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text(figure.subtitle));
    top = box.bottom();
  }
  top += 6;

  // One left margin for every panel, wide enough for the widest tick label,
  // so that the panels' plots line up.
  const QFontMetricsF metrics(plotFont(12));
  double widest = 0;
  for (const Panel& panel : figure.panels) {
    for (const Tick& tick : panel.y.ticks) widest = std::max(widest, metrics.horizontalAdvance(text(tick.label)));
  }
  const double leftMargin = kMargin + metrics.height() + 8 + widest + 6;

  double weights = 0;
  for (const Panel& panel : figure.panels) weights += panel.weight;
  const double available = area.bottom() - kMargin - top;
  for (const Panel& panel : figure.panels) {
    const double height = available * panel.weight / weights;
    drawPanel(painter, panel, QRectF(area.left(), top, area.width(), height), leftMargin);
    top += height;
  }
  painter.restore();
}

QByteArray encodeFigure(const Figure& figure, FileFormat format, double scale) {
  QByteArray bytes;
  const QRectF area(0, 0, figure.width, figure.height);
  if (format == FileFormat::Svg) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(figure.width, figure.height));
    generator.setViewBox(area);
    generator.setResolution(96);
    // The generator writes its title as it is given, so that a "<" in it
    // ("tn < 0 °C") would break the document: a plain placeholder goes in,
    // and the title, escaped, takes its place.
    const QByteArray placeholder = "<title>meteotab-figure-title</title>";
    generator.setTitle(QStringLiteral("meteotab-figure-title"));
    QPainter painter;
    if (!painter.begin(&generator)) return {};
    drawFigure(painter, figure, area);
    painter.end();
    const qsizetype title = bytes.indexOf(placeholder);
    if (title >= 0) {
      bytes.replace(title, placeholder.size(),
                    "<title>" + text(figure.title).toHtmlEscaped().toUtf8() + "</title>");
    }
    return bytes;
  }
  QImage image(static_cast<int>(std::lround(figure.width * scale)), static_cast<int>(std::lround(figure.height * scale)),
               QImage::Format_RGB32);
  if (image.isNull() || static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) > kPngMaxPixels)
    return {};
  image.setDevicePixelRatio(scale);
  // drawFigure paints its whole area white first, which covers every pixel
  // at a whole scale; only a fractional one may leave an edge to fill.
  if (scale != std::floor(scale)) image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    drawFigure(painter, figure, area);
  }
  thread_local PngWriter writer;
  const std::span<const unsigned char> file =
      writer.write({reinterpret_cast<const std::uint32_t*>(image.constBits()),
                    static_cast<std::size_t>(image.bytesPerLine()) / sizeof(std::uint32_t), image.width(),
                    image.height(), image.dotsPerMeterX(), image.dotsPerMeterY()});
  return QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
}

void saveFigure(FileSystem& fs, const Figure& figure, const std::string& name, FileFormat format) {
  const QByteArray bytes = encodeFigure(figure, format);
  if (bytes.isEmpty()) throw Error(ErrorKind::OutOfMemory);
  writeFileReplacing(fs, name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

FileFormat formatOfName(const std::string& name) {
  if (name.size() >= 4) {
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (tail == ".svg") return FileFormat::Svg;
  }
  return FileFormat::Png;
}

}  // namespace meteotab::plots
