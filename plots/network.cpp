// SPDX-License-Identifier: GPL-3.0-or-later
// The events of a station's history on its plots, and the network map.
#include "plots/network.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "analysis/indices.h"
#include "analysis/series.h"
#include "plots/figures.h"
#include "plots/ticks.h"

namespace meteotab::plots {
namespace {

// Event lines take kMoveColour for a Move and kRainColour for every other event type (see
// markEvents); kNoValueColour is the map's hollow points.
constexpr Colour kMoveColour{148, 103, 189};
constexpr Colour kRainColour{23, 140, 160};
constexpr Colour kNoValueColour{110, 110, 110};
// Eight steps from blue over white to red.
constexpr std::array<Colour, 8> kScale{
    Colour{33, 102, 172},  Colour{67, 147, 195},  Colour{146, 197, 222}, Colour{209, 229, 240},
    Colour{253, 219, 199}, Colour{244, 165, 130}, Colour{214, 96, 77},   Colour{178, 24, 43}};

// "СВ" for "NE": the compass letters in Russian.
std::string russianDirection(std::string_view direction) {
  // Each Latin compass letter becomes one Cyrillic letter, which is two bytes in UTF-8; any other
  // byte, lowercase letters included, is copied as it is, so "nw" stays "nw".
  std::string out;
  for (char c : direction) {
    switch (c) {
      case 'N': out += "С"; break;
      case 'S': out += "Ю"; break;
      case 'E': out += "В"; break;
      case 'W': out += "З"; break;
      default: out += c;
    }
  }
  return out;
}

// The event as the plots label it, after `date`: "1957: перенос на 12 км к
// СВ", "1957: moved 12 km NE".
std::string eventText(const StationEvent& event, const std::string& date, Language language) {
  const bool en = language == Language::English;
  std::string out = date + ": ";
  // Every type but Rain is written as a move, with distance and direction when they are known.
  if (event.type == StationEventType::Rain) return out + (en ? "Tretyakov gauge" : "осадкомер Третьякова");
  out += en ? "moved" : "перенос";
  // A whole distance goes without decimals and any other with one: 12.0 gives "12", 12.5 gives
  // "12,5" in Russian.
  if (event.distanceKm)
    out += (en ? " " : " на ") +
           numberText(*event.distanceKm, *event.distanceKm == std::floor(*event.distanceKm) ? 0 : 1, language) +
           (en ? " km" : " км");
  // An empty direction adds nothing, so the text can end after the distance or after "moved"
  // alone.
  if (!event.direction.empty()) out += en ? " " + event.direction : " к " + russianDirection(event.direction);
  return out;
}

// The smallest of 1, 2, 2.5, 5 times a power of ten that is at least `value`
// (> 0).
double niceCeil(double value) {
  // power is the decade of `value`: 3.7 gives power 1 and 5, while 0.7 gives power 0.1 and falls
  // through 0.1, 0.2, 0.25 and 0.5 to 1. The 1e-12 slack lets a value that is already nice, such
  // as 2, return itself despite rounding in pow. Zero or a negative value has no logarithm, hence
  // the precondition.
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (m * power >= value * (1 - 1e-12)) return m * power;
  }
  return 10 * power;
}

// The decimals that show multiples of `step` exactly (up to 3).
int decimalsOf(double step) {
  // 0.25 is not whole at one decimal (2.5) but is at two (25), so it gives 2; 0.125 would need
  // three and gets the cap.
  for (int d = 0; d < 3; ++d) {
    const double scaled = step * std::pow(10.0, d);
    if (std::abs(scaled - std::round(scaled)) < 1e-9) return d;
  }
  return 3;
}

std::string degreeText(int degrees, const char* positive, const char* negative) {
  // Zero carries no hemisphere: 20 gives "20° N" and -20 gives "20° S" with the English letters.
  if (degrees == 0) return "0°";
  return std::to_string(std::abs(degrees)) + "° " + (degrees > 0 ? positive : negative);
}

std::vector<Tick> degreeTicks(int first, int last, int step, const char* positive,
                              const char* negative) {
  std::vector<Tick> ticks;
  // The range is inclusive, but `last` only gets a tick when it lies a whole number of steps from
  // `first`.
  for (int d = first; d <= last; d += step)
    ticks.push_back({static_cast<double>(d), degreeText(d, positive, negative)});
  return ticks;
}

}  // namespace

double eventPosition(const StationEvent& event, TimeAxis time) {
  const double share = event.decimalYear() - event.year;
  // On a year axis each year spans year-0.5 to year+0.5, so an event halfway through 1957 sits at
  // 1957.0. Any axis other than Years is taken as days.
  if (time == TimeAxis::Years) return event.year - 0.5 + share;
  // This is the Gregorian leap rule, so a share of the year becomes days of a 365- or 366-day year
  // from 1 January.
  const bool leap = (event.year % 4 == 0 && event.year % 100 != 0) || event.year % 400 == 0;
  const double start = analysis::dayNumber({event.year, 1, 1});
  return start - 0.5 + share * (leap ? 366 : 365);
}

void markEvents(Figure& figure, const std::vector<StationEvent>& events, Language language) {
  for (Panel& panel : figure.panels) {
    // Panels without a time axis are skipped, which keeps eventPosition's precondition.
    if (panel.time == TimeAxis::None) continue;
    for (const StationEvent& event : events) {
      const double x = eventPosition(event, panel.time);
      // Events outside the panel's x range, bounds included, get no line, so a move before the
      // record starts is not drawn.
      if (x < panel.x.min || x > panel.x.max) continue;
      // On the plots the label carries only the year, while metadataLine gives the date as the
      // file has it.
      panel.events.push_back({x, eventText(event, std::to_string(event.year), language),
                              event.type == StationEventType::Move ? kMoveColour : kRainColour});
    }
  }
}

std::string metadataLine(const StationMetadata& metadata, Language language) {
  std::vector<std::string> parts;
  if (metadata.hasCoordinates()) {
    const double lat = *metadata.latitude;
    const double lon = *metadata.longitude;
    const bool en = language == Language::English;
    // The hemisphere comes from the sign and the number is written unsigned with two decimals:
    // latitude -12.5 gives "12,50° ю.ш.".
    std::string place = numberText(std::abs(lat), 2, language) +
                        (en ? (lat < 0 ? "° S, " : "° N, ") : (lat < 0 ? "° ю.ш., " : "° с.ш., ")) +
                        numberText(std::abs(lon), 2, language) +
                        (en ? (lon < 0 ? "° W" : "° E") : (lon < 0 ? "° з.д." : "° в.д."));
    if (metadata.elevation) place += ", " + numberText(*metadata.elevation, 0, language) + (en ? " m" : " м");
    parts.push_back(std::move(place));
  }
  for (const StationEvent& event : metadata.events) {
    // The date as the file gives it: "1957-08-01", "1957-08", "1957".
    const std::string label = event.label();
    // The date is taken from the sixth character of the label up to the next space, or to the
    // label's end when there is no space.
    const std::size_t dateEnd = label.find(' ', 5);
    parts.push_back(eventText(
        event, label.substr(5, dateEnd == std::string::npos ? std::string::npos : dateEnd - 5), language));
  }
  std::string line;
  // The parts are joined with "; ", so no coordinates and no events give an empty line.
  for (const std::string& part : parts) line += (line.empty() ? "" : "; ") + part;
  return line;
}

std::string mapValueTitle(std::string_view name, double rnnmm, Language language) {
  if (name == analysis::kDefaultMapValue)
    return pick(language, "Тренд средней годовой температуры, °C за 10 лет",
                "Trend of the annual mean temperature, °C per decade");
  // The title of an annual index is looked up by its name; rnnmm goes into indexTitle.
  for (int i = 0; i < analysis::kAnnualIndexCount; ++i) {
    if (analysis::kAnnualIndexName[static_cast<std::size_t>(i)] == name)
      return pick(language, "Тренд: ", "Trend: ") + indexTitle(i, rnnmm, language) + ", " + indexUnit(i, language) +
             pick(language, " за 10 лет", " per decade");
  }
  // A name matching neither the default value nor any index is used as its own title.
  return std::string(name);
}

Figure networkMapFigure(const std::vector<analysis::MapPoint>& points,
                        const std::string& valueTitle, Language language) {
  const bool en = language == Language::English;
  Figure figure;
  figure.name = "network_map";
  figure.title = en ? "Stations" : "Карта станций";

  // The default frame is used only when there are no points.
  double latLow = 40, latHigh = 80, lonLow = 20, lonHigh = 180;
  double largest = 0;
  int withValue = 0;
  if (!points.empty()) {
    auto [south, north] =
        std::minmax_element(points.begin(), points.end(),
                            [](const auto& a, const auto& b) { return a.latitude < b.latitude; });
    auto [west, east] =
        std::minmax_element(points.begin(), points.end(),
                            [](const auto& a, const auto& b) { return a.longitude < b.longitude; });
    // The frame widens to whole tens of degrees around the points. A southmost point at 35.2 gives
    // 30, and latitude always covers 40–80. Longitude is padded by 2° first and clamped to ±180:
    // an eastmost point at 178.5 gives 190, which becomes 180. Longitude is not kept to 20–180.
    latLow = std::min(40.0, std::floor(south->latitude / 10) * 10);
    latHigh = std::max(80.0, std::ceil(north->latitude / 10) * 10);
    lonLow = std::max(-180.0, std::floor((west->longitude - 2) / 10) * 10);
    lonHigh = std::min(180.0, std::ceil((east->longitude + 2) / 10) * 10);
  }
  for (const analysis::MapPoint& p : points) {
    // NaN values neither set the scale nor count as having a value.
    if (std::isnan(p.value)) continue;
    largest = std::max(largest, std::abs(p.value));
    ++withValue;
  }
  // Eight steps from -4 to +4 times `step`.
  const double step = niceCeil(largest > 0 ? largest : 1) / 4;
  const int decimals = decimalsOf(step);

  Panel panel;
  panel.y.title = en ? "Latitude" : "Широта";
  panel.x.title = en ? "Longitude" : "Долгота";
  panel.y.min = latLow;
  panel.y.max = latHigh;
  panel.x.min = lonLow;
  panel.x.max = lonHigh;
  panel.y.ticks =
      degreeTicks(static_cast<int>(latLow), static_cast<int>(latHigh), 10, en ? "N" : "с.ш.", en ? "S" : "ю.ш.");
  // The meridians of the frame's edges go without a label, which would
  // stand half outside the figure.
  const int lonStep = lonHigh - lonLow > 100 ? 20 : 10;
  // The ticks start one step inside the left edge and stop below the right one. For 20–180 (span
  // 160, step 20) they are 40, 60 … 160.
  panel.x.ticks = degreeTicks(static_cast<int>(lonLow) + lonStep, static_cast<int>(lonHigh) - 1,
                              lonStep, en ? "E" : "в.д.", en ? "W" : "з.д.");
  std::array<Series, kScale.size()> steps;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    // Step s covers [(s-4)·step, (s-3)·step); with step 0.25, step 0 is -1,00…-0,75.
    const double from = (static_cast<double>(s) - 4) * step;
    steps[s].name = numberText(from, decimals, language) + "…" + numberText(from + step, decimals, language);
    steps[s].mark = Mark::Points;
    steps[s].colour = kScale[s];
    steps[s].pointRadius = 5;
  }
  Series hollow;
  hollow.name = en ? "no value" : "нет значения";
  hollow.mark = Mark::Markers;
  hollow.colour = kNoValueColour;
  hollow.pointRadius = 5;
  for (const analysis::MapPoint& p : points) {
    Series* target = &hollow;
    if (!std::isnan(p.value)) {
      // With step 0.25, a value of 0.8 gives floor(7.2) = 7. A value of exactly 1.0 gives 8 and is
      // clamped into the top step, as anything below -1 is into step 0.
      const double at = std::floor(p.value / step + 4);
      target = &steps[static_cast<std::size_t>(std::clamp(at, 0.0, 7.0))];
    }
    target->x.push_back(p.longitude);
    target->y.push_back(p.latitude);
  }
  // All eight steps go in even when empty, so the legend always shows the whole scale, followed by
  // the hollow entry.
  for (Series& s : steps) panel.series.push_back(std::move(s));
  panel.series.push_back(std::move(hollow));
  if (points.empty()) panel.note = en ? "No stations with coordinates" : "Нет станций с координатами";
  figure.panels.push_back(std::move(panel));

  figure.subtitle =
      valueTitle + (en ? "; stations: " : "; станций: ") + std::to_string(points.size()) +
      (en ? ", without a value: " : ", без значения: ") +
      std::to_string(static_cast<int>(points.size()) - withValue);
  // A degree of longitude as long as one of latitude times the cosine of the
  // middle latitude; the frame's margins come on top.
  figure.width = 1200;
  // For the default frame (40–80° N, 20–180° E) the middle latitude is 60° and its cosine 0.5, so
  // aspect = 40 / (160 · 0.5) = 0.5 and the height is 140 + 530 = 670.
  const double aspect =
      (latHigh - latLow) /
      ((lonHigh - lonLow) * std::cos((latLow + latHigh) / 2 * std::numbers::pi / 180));
  figure.height = static_cast<int>(std::clamp(140 + 1060 * aspect, 450.0, 1000.0));
  return figure;
}

}  // namespace meteotab::plots
