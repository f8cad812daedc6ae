// The import of a station's observation file into the record table.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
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

// The bytes of a file being read, not set to anything first, and a byte after
// them for the reader's own use. A copy starts empty: they are work space,
// not state.
class ReadBuffer {
 public:
  ReadBuffer() = default;
  ReadBuffer(const ReadBuffer&) {}
  ReadBuffer& operator=(const ReadBuffer&) { return *this; }
  ReadBuffer(ReadBuffer&&) noexcept = default;
  ReadBuffer& operator=(ReadBuffer&&) noexcept = default;
  ~ReadBuffer() = default;

  char* data() { return bytes_.get(); }
  std::size_t size() const { return size_; }
  // Makes the buffer `size` bytes long (and the byte after them), keeping
  // its first `keep` bytes. REQUIRES: keep <= size(), keep <= size.
  void allocate(std::size_t size, std::size_t keep);

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// The import's own work space: the read buffer and the second record table,
// kept from one import to the next so that no later import allocates. Only
// the import looks inside; callers just keep it beside the record table.
class ImportWorkspace {
 public:
  // The most bytes of a file the import holds in memory, 16 MiB unless set.
  // A file up to that size is read once, both passes going through the
  // bytes held; a larger one is read in blocks through a window of that size,
  // and again from its start for the value pass. Tests set a small size to
  // make the reader meet the buffer's end often and read files twice.
  // REQUIRES: bytes >= 64.
  void setReadBufferSize(std::size_t bytes) {
    keepLimit_ = bytes;
    readBuffer_ = ReadBuffer();
  }

 private:
  friend class Importer;
  std::vector<Record> table_;  // the second record table, from the second import on
  ReadBuffer readBuffer_;
  std::size_t keepLimit_ = 0;  // 0: the default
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
