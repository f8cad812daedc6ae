// SPDX-License-Identifier: GPL-3.0-or-later
// A report file's CSV text as a table model: one column a field under its
// Russian header (window/columntitles.h), numbers sorted as numbers, the text
// itself shown as it is in the file.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractTableModel>

#include "plots/station.h"

namespace meteotab {

class ReportTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The role sortable values come in: a double for a number (NA lowest),
  // the text otherwise.
  static constexpr int kSortRole = Qt::UserRole;

  // An empty text (a report that failed) gives one column holding its error.
  ReportTableModel(const plots::ReportTable& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::string text_;
  std::vector<QString> header_;
  std::vector<QString> toolTips_;  // empty where the header says it all
  // Each row's cells as (offset, length) in text_.
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> rows_;
};

}  // namespace meteotab
