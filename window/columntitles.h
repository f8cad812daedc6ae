// SPDX-License-Identifier: GPL-3.0-or-later
// The Russian titles the window gives the report files and their columns.
// The CSV files keep their own names: a tooltip names the file or column as
// it is written there.
#pragma once

#include <string_view>

#include <QString>

namespace meteotab {

// The title of the tab of report file `name` ("missing" -> "Пропуски"); empty
// for a name the window does not know.
QString reportTitle(std::string_view name);

// The header of CSV column `column` in the window's tables. The climate
// indices keep their short ETCCDI names ("fd"); every other column has a
// Russian header. Empty for a column the window does not know.
QString columnHeader(std::string_view column);

// What the header of `column` does not say: the meaning and unit of an
// index, or the CSV name of a column shown under a Russian header. Empty for
// a column the window does not know.
QString columnToolTip(std::string_view column);

}  // namespace meteotab
