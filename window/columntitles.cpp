// SPDX-License-Identifier: GPL-3.0-or-later
// The titles of the report tables: one table of the columns of every report
// file, the indices' meanings taken from the plots' titles.
#include "window/columntitles.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "analysis/indices.h"
#include "analysis/sector.h"
#include "plots/figures.h"

namespace meteotab {
namespace {

// Pairs a report file's name with the title its table gets; reportTitle scans these in order and
// takes the first match.
struct Title {
  std::string_view name;
  const char* title;
};

// Keyed by report file name; any name not listed here makes reportTitle return an empty QString.
constexpr Title kReportTitles[] = {
    {"missing", "Пропуски"},
    {"qc", "Контроль качества"},
    {"normals", "Нормы"},
    {"anomalies", "Аномалии"},
    {"indices_annual", "Индексы по годам"},
    {"indices_monthly", "Индексы по месяцам"},
    {"trends", "Тренды индексов"},
    {"homogeneity", "Однородность"},
    {"drought", "Засуха"},
    {"sector_annual", "Отраслевые индексы по годам"},
    {"sector_monthly", "Отраслевые индексы по месяцам"},
    {"heatwaves", "Волны тепла и холода"},
    {"thresholds", "Пороги процентилей"},
};

// A column's Russian header, or for a column that keeps its short name
// (header nullptr) what it means. The annual and sector indices are not
// here: their meanings are the plots' titles.
struct Column {
  std::string_view name;
  // When non-null, this becomes the column's header, and the tooltip only names the CSV column;
  // when null, the short name itself is the header.
  const char* header;
  // Read only when header is nullptr; in every entry with a header it is nullptr.
  const char* meaning;
};

// findColumn searches this table before the annual and sector index names, so a name listed here
// takes its header and tooltip from here.
constexpr Column kColumns[] = {
    // Network files.
    {"station", "Станция", nullptr},
    {"code", "Код файла", nullptr},
    // Dates and variables, shared by most files.
    {"year", "Год", nullptr},
    {"month", "Месяц", nullptr},
    {"day", "День", nullptr},
    {"variable", "Переменная", nullptr},
    {"first_year", "Первый год", nullptr},
    {"last_year", "Последний год", nullptr},
    {"n", "Число лет", nullptr},
    {"value", "Значение", nullptr},
    {"normal", "Норма", nullptr},
    // missing
    {"days", "Дней", nullptr},
    {"valid", "С данными, дн.", nullptr},
    {"missing", "Пропущено, дн.", nullptr},
    {"longest_gap", "Наибольший пропуск, дн.", nullptr},
    {"climdex", "Годен для индексов", nullptr},
    {"wmo", "Годен для норм ВМО", nullptr},
    // qc
    {"check", "Проверка", nullptr},
    {"detail", "Подробности", nullptr},
    // normals, anomalies
    {"valid_years", "Лет с данными", nullptr},
    {"anomaly", "Аномалия", nullptr},
    // trends
    {"index", "Индекс", nullptr},
    {"sen_slope", "Наклон Сена за год", nullptr},
    {"sen_lower", "Наклон: нижняя граница 95 %", nullptr},
    {"sen_upper", "Наклон: верхняя граница 95 %", nullptr},
    {"mk_p", "p Манна – Кендалла", nullptr},
    // homogeneity
    {"test", "Тест", nullptr},
    {"statistic", "Статистика", nullptr},
    {"p", "p-значение", nullptr},
    {"break_year", "Последний год до скачка", nullptr},
    {"mean_before", "Среднее до скачка", nullptr},
    {"mean_after", "Среднее после скачка", nullptr},
    {"class", "Класс", nullptr},
    {"nearest_event", "Ближайшее событие", nullptr},
    {"event_distance_years", "До события, лет", nullptr},
    // drought
    {"scale", "Окно, мес.", nullptr},
    {"pet", "Испаряемость, мм", nullptr},
    {"spi", nullptr, "Стандартизованный индекс осадков, σ"},
    {"spei", nullptr, "Стандартизованный индекс осадков и испаряемости, σ"},
    // heatwaves
    {"definition", "Определение", nullptr},
    {"hwm", nullptr, "Средняя интенсивность волн: °C (tx90, tn90), °C² (ehf, ecf)"},
    {"hwa", nullptr, "Наибольшая интенсивность: самый жаркий (ecf: холодный) день сильнейшей волны"},
    {"hwn", nullptr, "Число волн"},
    {"hwd", nullptr, "Длина самой долгой волны, дни"},
    {"hwf", nullptr, "Дни в волнах"},
    // thresholds, °C but r95 and r99
    {"tn10", nullptr, "10-й процентиль tn, °C"},
    {"tn90", nullptr, "90-й процентиль tn, °C"},
    {"tx10", nullptr, "10-й процентиль tx, °C"},
    {"tx50", nullptr, "50-й процентиль tx, °C"},
    {"tx90", nullptr, "90-й процентиль tx, °C"},
    {"tn95", nullptr, "95-й процентиль tn, °C"},
    {"tx95", nullptr, "95-й процентиль tx, °C"},
    {"tn5", nullptr, "5-й процентиль tn, °C"},
    {"tx5", nullptr, "5-й процентиль tx, °C"},
    {"hw_tx90", nullptr, "90-й процентиль tx в 15-дневном окне (волны тепла), °C"},
    {"hw_tn90", nullptr, "90-й процентиль tn в 15-дневном окне (волны тепла), °C"},
    {"hw_tavg90", nullptr, "90-й процентиль (tx + tn) / 2 в 15-дневном окне, °C"},
    {"tavg95", nullptr, "95-й процентиль (tx + tn) / 2 (EHF), °C"},
    {"tavg05", nullptr, "5-й процентиль (tx + tn) / 2 (ECF), °C"},
    {"r95", nullptr, "95-й процентиль осадков влажных дней, мм"},
    {"r99", nullptr, "99-й процентиль осадков влажных дней, мм"},
};

// Passes the size explicitly because a string_view need not end in a null byte; an empty view
// gives an empty QString.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Linear scan over kColumns; nullptr when no entry has this name.
const Column* findColumn(std::string_view name) {
  const auto* found = std::find_if(std::begin(kColumns), std::end(kColumns), [name](const Column& c) { return c.name == name; });
  return found == std::end(kColumns) ? nullptr : found;
}

// The index of `name` in `names`, or -1.
template <std::size_t N>
int indexOf(const std::array<std::string_view, N>& names, std::string_view name) {
  const auto found = std::find(names.begin(), names.end(), name);
  // Turns the iterator distance into a position, so a match on the third element gives 2.
  return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

}  // namespace

// Linear search; a name missing from kReportTitles gives an empty QString, which callers can test
// with isEmpty.
QString reportTitle(std::string_view name) {
  for (const Title& t : kReportTitles) {
    if (t.name == name) return QString::fromUtf8(t.title);
  }
  return {};
}

// Looks in kColumns first, then the annual index names, then the sector names. For example, "year"
// gives "Год", "spi" has no header and shows as "spi", and a name found nowhere gives an empty
// QString.
QString columnHeader(std::string_view column) {
  if (const Column* c = findColumn(column)) return c->header ? QString::fromUtf8(c->header) : text(column);
  // Annual and sector indices keep their short names as headers; their meanings go to the tooltip
  // instead.
  if (indexOf(analysis::kAnnualIndexName, column) >= 0 || indexOf(analysis::kSectorAnnualName, column) >= 0)
    return text(column);
  return {};
}

// Uses the same lookup order as columnHeader. A column with a Russian header gets a tooltip naming
// its CSV column, so "year" gives "В файле CSV: year". A column shown by its short name gets its
// meaning instead.
QString columnToolTip(std::string_view column) {
  if (const Column* c = findColumn(column)) {
    return c->header ? QStringLiteral("В файле CSV: ") + text(column) : QString::fromUtf8(c->meaning);
  }
  // The position in kAnnualIndexName is passed to plots::indexTitle and indexUnit as the index
  // number, so a tooltip matches its column only while the names and the plot titles follow one
  // order.
  if (const int i = indexOf(analysis::kAnnualIndexName, column); i >= 0)
    return QString::fromStdString(plots::indexTitle(i) + ", " + plots::indexUnit(i));
  // The same positional pairing, here between kSectorAnnualName and the sector title and unit
  // functions.
  if (const int i = indexOf(analysis::kSectorAnnualName, column); i >= 0)
    return QString::fromStdString(plots::sectorIndexTitle(i) + ", " + plots::sectorIndexUnit(i));
  // A column found in none of the three lists gets an empty tooltip.
  return {};
}

}  // namespace meteotab
