// The import of a station's observation file into the record table.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/files.h"

namespace meteotab {

inline constexpr int kRecordCapacity = 50000;
inline constexpr int kRecordColumns = 14;

// Columns of an observation record, counted from 0. Values are in tenths.
enum RecordColumn : int {
  kYearColumn = 1,
  kMonthColumn = 2,
  kDayColumn = 3,
  kMinTemperatureColumn = 5,
  kMeanTemperatureColumn = 7,
  kMaxTemperatureColumn = 9,
  kPrecipitationColumn = 11,
};

using Record = std::array<double, kRecordColumns>;

// The import's own work space: the read buffer and the second record table,
// kept from one import to the next so that no later import allocates. Only
// the import looks inside; callers just keep it beside the record table.
class ImportWorkspace {
 public:
  // The size of the read buffer, which is otherwise 256 KiB. Tests set a small
  // one to make the reader meet the buffer's end often. REQUIRES: bytes >= 64.
  void setReadBufferSize(std::size_t bytes) { readBuffer_.assign(bytes, 0); }

 private:
  friend class Importer;
  std::vector<Record> table_;  // the second record table, from the second import on
  std::vector<char> readBuffer_;
};

// What the last successful import left: the program-wide data the exports,
// the window, the command line and the analysis read.
struct ObservationData {
  // Empty until the first import, then kRecordCapacity rows for good. Rows at
  // and above recordCount hold what earlier imports left there, or zeros.
  std::vector<Record> records;
  int recordCount = 0;   // 0 until the first successful import
  std::string fileCode;  // the file code in force; empty until then

  ImportWorkspace workspace;  // not published state: the import's alone
};

struct ImportResult {
  std::string firstYear;  // year of the record at index 1, rounded half to even
  std::string lastYear;   // year of the last record, rounded half to even
  std::string fileCode;
};

// Reads data folder + file code + ".m02" into `data`. `station` is the chosen
// station, 0..223; one without an entry keeps the file code in force.
// On failure throws Error (std::bad_alloc when memory runs out) and leaves
// `data` exactly as it was. The file is closed on every path.
ImportResult importObservations(ObservationData& data, int station, const std::string& folder,
                                FileSystem& fs = systemFileSystem());

// The year text of a year value: rounded to the nearest integer, a tie to the
// even one, in decimal with a "-" when negative ("1990", "-5", "0").
std::string yearText(double year);

}  // namespace meteotab
