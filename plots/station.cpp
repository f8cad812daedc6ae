// One station's analysis: the series, then each report made of it.
#include "plots/station.h"

#include "stations/stations.h"

namespace meteotab::plots {

AnalysisData analyseStation(const ObservationData& data) {
  AnalysisData result(analysis::buildDailySeries(data));
  result.fileCode = data.fileCode;
  result.stationText = data.fileCode;
  for (int n = 1; n <= kStationCount; ++n) {
    if (kStations[static_cast<std::size_t>(n - 1)].fileCode == data.fileCode) {
      result.stationText = std::to_string(n) + ' ' + std::string(kStations[static_cast<std::size_t>(n - 1)].name);
      break;
    }
  }
  return result;
}

}  // namespace meteotab::plots
