// SPDX-License-Identifier: GPL-3.0-or-later
// The report table model: the CSV text split once into cells.
#include "window/reporttable.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "window/columntitles.h"

namespace meteotab {

// Without CSV text the model shows one column titled as an unmade report and one row holding the
// table's error text, which replaces text_ so that the row's single cell (offset 0, whole length)
// points into it.
ReportTableModel::ReportTableModel(const plots::ReportTable& table, QObject* parent)
    : QAbstractTableModel(parent), text_(table.csv) {
  if (text_.empty()) {
    header_.push_back(QStringLiteral("Отчёт не составлен"));
    toolTips_.emplace_back();
    text_ = table.error;
    rows_.push_back({{0, text_.size()}});
    return;
  }
  std::size_t start = 0;
  bool first = true;
  while (start < text_.size()) {
    // Each line is cut into (offset, length) pairs into text_, so cells stay views rather than
    // copies; a final newline ends the loop without an empty row.
    std::size_t end = text_.find('\n', start);
    if (end == std::string::npos) end = text_.size();
    std::vector<std::pair<std::size_t, std::size_t>> cells;
    std::size_t cell = start;
    while (true) {
      std::size_t comma = text_.find(',', cell);
      // A comma past the line's end belongs to a later line, so the cell stops at the newline; the
      // line "x,y" at offset 0 gives cells (0,1) and (2,1).
      if (comma == std::string::npos || comma > end) comma = end;
      cells.emplace_back(cell, comma - cell);
      if (comma == end) break;
      cell = comma + 1;
    }
    // The first line is the header: a known column gets the window's title and tooltip, an unknown
    // one its name as written.
    if (first) {
      for (auto [offset, length] : cells) {
        const std::string_view name(text_.data() + offset, length);
        const QString title = columnHeader(name);
        header_.push_back(title.isEmpty() ? QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) : title);
        toolTips_.push_back(columnToolTip(name));
      }
      first = false;
    } else {
      rows_.push_back(std::move(cells));
    }
    start = end + 1;
  }
}

int ReportTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(header_.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != kSortRole && role != Qt::TextAlignmentRole)) return {};
  const auto& cells = rows_[static_cast<std::size_t>(index.row())];
  const auto column = static_cast<std::size_t>(index.column());
  // A short row lacks cells at the right; those columns show nothing.
  if (column >= cells.size()) return {};
  const std::string_view cell(text_.data() + cells[column].first, cells[column].second);
  double number = 0;
  const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), number);
  // A cell is numeric only when from_chars consumes it whole, or it is "NA": "12.5" is, "12.5 mm"
  // is not.
  const bool numeric = (ec == std::errc() && end == cell.data() + cell.size()) || cell == "NA";
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(numeric ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter));
  const QString text = QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
  if (role == Qt::DisplayRole || !numeric) return text;
  // For the sort role NA becomes minus infinity and sorts below every number, while a text cell
  // sorts as its string.
  return cell == "NA" ? -std::numeric_limits<double>::infinity() : number;
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Rows are numbered from 1.
  if (orientation == Qt::Vertical) return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
  if (role == Qt::DisplayRole) return header_[static_cast<std::size_t>(section)];
  if (role == Qt::ToolTipRole && !toolTips_[static_cast<std::size_t>(section)].isEmpty())
    return toolTips_[static_cast<std::size_t>(section)];
  return {};
}

}  // namespace meteotab
