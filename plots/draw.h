// SPDX-License-Identifier: GPL-3.0-or-later
// Draws a plot (figure.h) with QPainter: in a widget, into a PNG image and
// into an SVG document, the same picture each time.
#pragma once

#include <string>

#include <QByteArray>
#include <QRectF>

#include "platform/files.h"
#include "plots/figure.h"

class QPainter;

namespace meteotab::plots {

enum class FileFormat { Png, Svg };

// Paints `figure` into `area` on a white ground. Sizes are in the painter's
// logical pixels, so a device at 200 % draws every line and text twice as
// large in its own pixels. Long series are reduced to what a pixel column
// can show (its first, lowest, highest and last value), so 50000 days draw
// as fast as 2000.
void drawFigure(QPainter& painter, const Figure& figure, const QRectF& area);

// The figure as a PNG image or an SVG document at its natural size; `scale`
// multiplies the pixels of the PNG (2: for a 200 % screen). Needs a
// QGuiApplication. Never throws but for std::bad_alloc; an empty result
// means that encoding failed.
QByteArray encodeFigure(const Figure& figure, FileFormat format, double scale = 1);

// Writes encodeFigure's bytes as file `name` through `fs`, replacing an older
// file only once the new one is complete. Throws Error (the file layer's
// messages).
void saveFigure(FileSystem& fs, const Figure& figure, const std::string& name, FileFormat format);

// The format a file name asks for: ".svg" (any case) is SVG, all else PNG.
FileFormat formatOfName(const std::string& name);

}  // namespace meteotab::plots
