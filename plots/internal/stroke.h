// SPDX-License-Identifier: GPL-3.0-or-later
// How the painter strokes a long line (draw.cpp), open to the tests.
#pragma once

class QPainter;
class QPainterPath;
class QPen;

namespace meteotab::plots {

// Strokes `path` with `pen` as one drawPath would, in pieces of a few
// segments each. Qt's antialiased fill goes over the whole outline of a
// stroke once for every band of rows its small memory pool holds, so a line
// of a hundred zigzags across a panel costs far more than the sum of its
// pieces (about 40 ms against 4 for 139 annual values). Consecutive pieces
// share a point and meet with round caps, the shape of the round join they
// replace; a subpath short enough for one piece is stroked whole with `pen`.
// REQUIRES: `path` holds only move-to and line-to elements; `pen` is solid.
void strokeInPieces(QPainter& painter, const QPainterPath& path, const QPen& pen);

}  // namespace meteotab::plots
