// SPDX-License-Identifier: GPL-3.0-or-later
// The station metadata in the plots: the events of a station's history on its
// time axes, and the map of the network.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/network_map.h"
#include "plots/figure.h"
#include "plots/language.h"
#include "stations/metadata.h"

namespace meteotab::plots {

// The x of an event on a time axis of kind `time`: its day number (the
// middle of its month or year when the file gives no day or month), or its
// year plus the share of the year gone by, each year centred on its whole
// number. REQUIRES: time != TimeAxis::None.
double eventPosition(const StationEvent& event, TimeAxis time);

// Adds a thin labelled line for each of `events` that falls in the x range of
// a panel with a time axis, to every such panel of `figure`: the plots of the
// daily series, of the findings and of the annual indices. Others are left
// as they are.
void markEvents(Figure& figure, const std::vector<StationEvent>& events, Language language = Language::Russian);

// The station's metadata in one line, for the analysis window: "73,50° с.ш.,
// 80,40° в.д., 47 м; 1957-08-01: перенос на 12 км к СВ; 1966-09-15:
// осадкомер Третьякова". Empty when the station has neither coordinates nor
// events.
std::string metadataLine(const StationMetadata& metadata, Language language = Language::Russian);

// The title of a map value with its unit: "Тренд средней годовой
// температуры, °C за 10 лет". REQUIRES: analysis::isMapValue(name).
std::string mapValueTitle(std::string_view name, double rnnmm = 25, Language language = Language::Russian);

// The network map (name "network_map"): every point at its longitude and
// latitude on an equirectangular frame of at least 40-80° N, with a
// graticule every 10°, coloured by its value in equal steps of a scale
// symmetric about 0 (blue below, red above), one legend entry a step; points
// without a value drawn hollow. `valueTitle` names the value and its unit.
Figure networkMapFigure(const std::vector<analysis::MapPoint>& points,
                        const std::string& valueTitle, Language language = Language::Russian);

}  // namespace meteotab::plots
