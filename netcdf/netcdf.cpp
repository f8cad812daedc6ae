// SPDX-License-Identifier: GPL-3.0-or-later
// The NetCDF writer: libnetcdf makes the file by name; the file layer's new
// file beside the target, which then holds it, replaces the old one
// atomically as every other file of the program does.
#include "netcdf/netcdf.h"

#include <hdf5.h>
#include <netcdf.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include <stdlib.h>
#include <unistd.h>

#include "analysis/drought.h"
#include "platform/error.h"
#include "stations/stations.h"

namespace meteotab::netcdf {
namespace {

// A failed libnetcdf call: out of memory as such, anything else as an I/O
// error (the file is written in memory, so its own status says nothing the
// user can act on).
void check(int status) {
  if (status == NC_NOERR) return;
  if (status == NC_ENOMEM) throw std::bad_alloc();
  throw ioError(EIO);
}

constexpr float kFloatFill = NC_FILL_FLOAT;
constexpr double kDoubleFill = NC_FILL_DOUBLE;

// The bytes of a chunk of a daily variable, about: big enough for deflate to
// find the repeats, small enough that a reader of one station or one day does
// not unpack much more than it asks for.
constexpr std::size_t kChunkBytes = 1 << 20;
constexpr int kDeflateLevel = 1;

struct DailyMeta {
  const char* longName;
  const char* standardName;
  const char* units;
  const char* cellMethods;
};
// In Variable order. Precipitation in mm is the depth of
// liquid water (the CF name of an amount in kg m-2 would not take mm).
constexpr std::array<DailyMeta, kVariableCount> kDailyMeta{{
    {"daily minimum air temperature", "air_temperature", "degC", "time: minimum"},
    {"daily mean air temperature", "air_temperature", "degC", "time: mean"},
    {"daily maximum air temperature", "air_temperature", "degC", "time: maximum"},
    {"daily precipitation amount", "lwe_thickness_of_precipitation_amount", "mm", "time: sum"},
}};

struct IndexMeta {
  const char* units;
  const char* longName;
};
// In analysis::AnnualIndex order.
constexpr std::array<IndexMeta, analysis::kAnnualIndexCount> kIndexMeta{{
    {"days", "frost days: days with tn below 0 degC"},
    {"days", "summer days: days with tx above 25 degC"},
    {"days", "icing days: days with tx below 0 degC"},
    {"days", "tropical nights: days with tn above 20 degC"},
    {"days", "growing season length"},
    {"degC", "warmest day: highest tx"},
    {"degC", "warmest night: highest tn"},
    {"degC", "coldest day: lowest tx"},
    {"degC", "coldest night: lowest tn"},
    {"%", "cool nights: share of days with tn below the base period's 10th percentile"},
    {"%", "cool days: share of days with tx below the base period's 10th percentile"},
    {"%", "warm nights: share of days with tn above the base period's 90th percentile"},
    {"%", "warm days: share of days with tx above the base period's 90th percentile"},
    {"days", "warm spell duration index"},
    {"days", "cold spell duration index"},
    {"degC", "mean diurnal temperature range"},
    {"mm", "highest 1-day precipitation"},
    {"mm", "highest 5-day precipitation"},
    {"mm day-1", "simple daily intensity index: mean pr of the days with pr of at least 1 mm"},
    {"days", "heavy precipitation days: days with pr of at least 10 mm"},
    {"days", "very heavy precipitation days: days with pr of at least 20 mm"},
    {"days", "days with pr of at least the rnnmm threshold"},
    {"days", "consecutive dry days: longest run of days with pr below 1 mm"},
    {"days", "consecutive wet days: longest run of days with pr of at least 1 mm"},
    {"mm", "precipitation of very wet days: total pr above the base period's 95th percentile"},
    {"mm", "precipitation of extremely wet days: total pr above the base period's 99th percentile"},
    {"mm", "total precipitation of the days with pr of at least 1 mm"},
}};

// In analysis::SectorAnnualIndex order. A degree-day sum is a temperature
// difference times days: K day.
constexpr std::array<IndexMeta, analysis::kSectorAnnualCount> kSectorMeta{{
    {"days", "days with tn below 2 degC"},
    {"days", "days with tn below -2 degC"},
    {"days", "days with tn below -20 degC"},
    {"days", "days with tg of at least 5 degC"},
    {"days", "days with tg below 5 degC"},
    {"days", "days with tg of at least 10 degC"},
    {"days", "days with tg below 10 degC"},
    {"days", "days with tx of at least 30 degC"},
    {"days", "days with tx of at least 35 degC"},
    {"%", "share of days with tx above the base period's 50th percentile"},
    {"degC", "mean daily mean temperature"},
    {"degC", "mean daily maximum temperature"},
    {"degC", "mean daily minimum temperature"},
    {"K day", "heating degree-days: sum of the base less tg over the days below the base"},
    {"K day", "cooling degree-days: sum of tg less the base over the days above the base"},
    {"K day", "growing degree-days: sum of tg less the base over the days above the base"},
    {"mm", "highest precipitation total of the chosen number of consecutive days"},
    {"days", "warm spell duration index, spells of at least the chosen length"},
    {"days", "cold spell duration index, spells of at least the chosen length"},
    {"1", "events of the chosen length with tx and tn above their 95th percentiles"},
    {"1", "events of the chosen length with tx and tn below their 5th percentiles"},
}};

void putText(int ncid, int varid, const char* name, std::string_view value) {
  check(nc_put_att_text(ncid, varid, name, value.size(), value.data()));
}

// A char array (station, length) holding one text a station.
struct TextColumn {
  const char* name;
  const char* longName;
  std::string (*get)(const StationSeries&);
  int varid = -1;
  std::size_t length = 1;
};

// The first day of the time axis, and its units.
constexpr analysis::CivilDate kTimeOrigin{1800, 1, 1};
constexpr std::string_view kTimeUnits = "days since 1800-01-01";
constexpr std::string_view kCalendar = "proleptic_gregorian";

// The variables of the file, defined before any data is written.
struct Layout {
  std::size_t stations = 0;
  std::int32_t firstDay = 0;  // of the time axis
  std::size_t days = 0;
  int firstYear = 0;
  std::size_t years = 0;
  int firstMonth = 0;  // year * 12 + month - 1 of the month axis' first month
  std::size_t months = 0;
  int timeVar = -1, stationVar = -1, yearVar = -1, monthVar = -1, monthBoundsVar = -1;
  // The groups of the yearly and of the monthly variables and their axes: the
  // root itself in a netCDF-3 file.
  int yearGroup = -1, monthGroup = -1;
  std::array<int, 3> coordinateVars{-1, -1, -1};  // lat, lon, alt; -1 when no station has it
  std::array<int, kVariableCount> dailyVars{};
  std::vector<const YearlyVariable*> yearly;  // one a name, from its first station
  std::vector<int> yearlyVars;
  std::vector<const MonthlyVariable*> monthly;  // one a name, from its first station
  std::vector<int> monthlyVars;
};

// The slot of a yearly or monthly variable's first value on its axis: its
// year, or its first month as year * 12 + month - 1.
int firstSlot(const YearlyVariable& variable) { return variable.firstYear; }
int firstSlot(const MonthlyVariable& variable) { return variable.firstYear * 12; }

// The span of slots of the variables `member` of the stations: `first` and
// the count, 0 when none has a value.
template <class Variable>
std::size_t slotSpan(std::span<const StationSeries> stations,
                     std::vector<Variable> StationSeries::*member, int& first) {
  int last = std::numeric_limits<int>::min();
  first = std::numeric_limits<int>::max();
  for (const StationSeries& station : stations) {
    for (const Variable& variable : station.*member) {
      if (variable.values.empty()) continue;
      first = std::min(first, firstSlot(variable));
      last = std::max(last, firstSlot(variable) + static_cast<int>(variable.values.size()) - 1);
    }
  }
  return last < first ? 0 : static_cast<std::size_t>(last - first) + 1;
}

std::optional<double> coordinate(const StationSeries& station, std::size_t which) {
  return which == 0 ? station.latitude : which == 1 ? station.longitude : station.altitude;
}

void defineAxes(int ncid, std::span<const StationSeries> stations, bool classic, Layout& layout,
                int& timeDim, int& stationDim, int& yearDim, int& monthDim) {
  std::int32_t lastDay = std::numeric_limits<std::int32_t>::min();
  layout.firstDay = std::numeric_limits<std::int32_t>::max();
  for (const StationSeries& station : stations) {
    const auto count = static_cast<std::int32_t>(station.daily[0].size());
    if (count > 0) {
      layout.firstDay = std::min(layout.firstDay, station.firstDay);
      lastDay = std::max(lastDay, station.firstDay + count - 1);
    }
  }
  layout.stations = stations.size();
  layout.days =
      lastDay < layout.firstDay ? 0 : static_cast<std::size_t>(lastDay - layout.firstDay) + 1;
  if (layout.days == 0) layout.firstDay = 0;
  layout.years = slotSpan(stations, &StationSeries::yearly, layout.firstYear);
  layout.months = slotSpan(stations, &StationSeries::monthly, layout.firstMonth);

  check(nc_def_dim(ncid, "time", layout.days, &timeDim));
  check(nc_def_dim(ncid, "station", layout.stations, &stationDim));
  check(nc_def_var(ncid, "time", NC_DOUBLE, 1, &timeDim, &layout.timeVar));
  putText(ncid, layout.timeVar, "standard_name", "time");
  putText(ncid, layout.timeVar, "long_name", "time");
  putText(ncid, layout.timeVar, "units", kTimeUnits);
  putText(ncid, layout.timeVar, "calendar", kCalendar);
  putText(ncid, layout.timeVar, "axis", "T");

  check(nc_def_var(ncid, "station", NC_INT, 1, &stationDim, &layout.stationVar));
  putText(ncid, layout.stationVar, "long_name", "station list number");

  // netCDF-4: the yearly and the monthly variables each in a group of their
  // own, which sees the root's dimensions and variables. A reader of one time
  // axis a file (CDO) then reads the daily root alone: beside the stations'
  // positions it takes the year or month axis of a flat file for a vertical
  // one, and keeps a record of every level of every variable for every day.
  layout.yearGroup = layout.monthGroup = ncid;
  if (!classic && layout.years > 0) {
    check(nc_def_grp(ncid, "yearly", &layout.yearGroup));
    putText(layout.yearGroup, NC_GLOBAL, "title", "yearly values of the stations");
  }
  if (!classic && layout.months > 0) {
    check(nc_def_grp(ncid, "monthly", &layout.monthGroup));
    putText(layout.monthGroup, NC_GLOBAL, "title", "monthly values of the stations");
  }

  yearDim = -1;
  if (layout.years > 0) {
    const int group = layout.yearGroup;
    check(nc_def_dim(group, "year", layout.years, &yearDim));
    check(nc_def_var(group, "year", NC_INT, 1, &yearDim, &layout.yearVar));
    putText(group, layout.yearVar, "long_name", "calendar year (proleptic Gregorian)");
  }

  // The months as CF wants a time of means and sums: the middle of each
  // month, with the month's first and next month's first day as bounds. No
  // `axis`: the time axis of the daily values is the file's one.
  monthDim = -1;
  if (layout.months > 0) {
    const int group = layout.monthGroup;
    int boundsDim = -1;
    check(nc_def_dim(group, "month", layout.months, &monthDim));
    check(nc_def_dim(group, "nv", 2, &boundsDim));
    check(nc_def_var(group, "month", NC_DOUBLE, 1, &monthDim, &layout.monthVar));
    putText(group, layout.monthVar, "standard_name", "time");
    putText(group, layout.monthVar, "long_name", "middle of the month");
    putText(group, layout.monthVar, "units", kTimeUnits);
    putText(group, layout.monthVar, "calendar", kCalendar);
    putText(group, layout.monthVar, "bounds", "month_bnds");
    const std::array<int, 2> boundsDims{monthDim, boundsDim};
    check(nc_def_var(group, "month_bnds", NC_DOUBLE, 2, boundsDims.data(), &layout.monthBoundsVar));
  }
}

// The rows of a chunk of a netCDF-4 variable of (rows, stations): whole rows
// of all stations, about kChunkBytes a chunk.
std::size_t chunkRows(std::size_t rows, std::size_t stations) {
  return std::clamp<std::size_t>(kChunkBytes / sizeof(float) / std::max<std::size_t>(stations, 1),
                                 1, std::max<std::size_t>(rows, 1));
}

// Compression and chunks of a netCDF-4 variable of (rows, stations): shuffle,
// then deflate. An empty variable stays contiguous (a chunk cannot be larger
// than a fixed dimension).
void compress(int ncid, int varid, std::size_t rows, std::size_t stations) {
  if (rows == 0 || stations == 0) return;
  const std::array<std::size_t, 2> chunks{chunkRows(rows, stations), stations};
  check(nc_def_var_chunking(ncid, varid, NC_CHUNKED, chunks.data()));
  check(nc_def_var_deflate(ncid, varid, 1, 1, kDeflateLevel));
}

// Rows [row, row + rows) of daily variable v of every station, as the file
// holds them (day by station, the fill value where a station has no value);
// rows past the time axis hold the fill value too.
void fillRows(std::span<const StationSeries> stations, const Layout& layout, std::size_t v,
              std::size_t row, std::size_t rows, std::vector<float>& block) {
  block.assign(rows * layout.stations, kFloatFill);
  // The block's days as offsets from the time axis' first day.
  const auto blockFirst = static_cast<std::int64_t>(row);
  const auto blockEnd = static_cast<std::int64_t>(row + rows);
  for (std::size_t s = 0; s < layout.stations; ++s) {
    const std::vector<float>& values = stations[s].daily[v];
    const std::int64_t offset = std::int64_t{stations[s].firstDay} - layout.firstDay;
    const std::int64_t from = std::max(blockFirst, offset);
    const std::int64_t to = std::min(blockEnd, offset + static_cast<std::int64_t>(values.size()));
    for (std::int64_t day = from; day < to; ++day) {
      const float value = values[static_cast<std::size_t>(day - offset)];
      if (!std::isnan(value))
        block[static_cast<std::size_t>(day - blockFirst) * layout.stations + s] = value;
    }
  }
}

// The daily variables of a netCDF-3 file, a chunk's rows at a time.
void writeDaily(int ncid, std::span<const StationSeries> stations, const Layout& layout) {
  if (layout.days == 0 || layout.stations == 0) return;
  const std::size_t rowsPerBlock = chunkRows(layout.days, layout.stations);
  std::vector<float> block;
  for (std::size_t v = 0; v < kVariableCount; ++v) {
    for (std::size_t row = 0; row < layout.days; row += rowsPerBlock) {
      const std::size_t rows = std::min(rowsPerBlock, layout.days - row);
      fillRows(stations, layout, v, row, rows, block);
      const std::array<std::size_t, 2> start{row, 0};
      const std::array<std::size_t, 2> count{rows, layout.stations};
      check(nc_put_vara_float(ncid, layout.dailyVars[v], start.data(), count.data(), block.data()));
    }
  }
}

// A chunk as HDF5's filters of the variable store it: the shuffle's byte
// planes (every value's first byte, then every second byte, ...), then
// zlib's compress2 at the deflate level, as HDF5's deflate filter calls it.
void packChunk(const std::vector<float>& block, std::vector<unsigned char>& planes,
               std::vector<unsigned char>& out) {
  const std::size_t count = block.size();
  planes.resize(count * sizeof(float));
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
  for (std::size_t b = 0; b < sizeof(float); ++b) {
    unsigned char* plane = planes.data() + b * count;
    for (std::size_t i = 0; i < count; ++i) plane[i] = bytes[i * sizeof(float) + b];
  }
  uLongf size = compressBound(static_cast<uLong>(planes.size()));
  out.resize(size);
  const int status =
      compress2(out.data(), &size, planes.data(), static_cast<uLong>(planes.size()), kDeflateLevel);
  if (status == Z_MEM_ERROR) throw std::bad_alloc();
  if (status != Z_OK) throw ioError(EIO);
  out.resize(size);
}

// Owns an HDF5 object id until it is closed.
class Hdf5Id {
 public:
  Hdf5Id(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {
    if (id_ < 0) throw ioError(EIO);
  }
  ~Hdf5Id() {
    if (id_ >= 0) close_(id_);
  }
  Hdf5Id(const Hdf5Id&) = delete;
  Hdf5Id& operator=(const Hdf5Id&) = delete;
  hid_t get() const { return id_; }
  void close() {
    const herr_t status = close_(id_);
    id_ = -1;
    if (status < 0) throw ioError(EIO);
  }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

// The daily variables of the closed netCDF-4 file `path`, whose chunks
// libnetcdf has defined but not written. HDF5 compresses the chunks it is
// given one after another on one core, and deflate is most of the file's
// time; so the chunks are compressed here, a variable at a time, on every
// core, and handed to HDF5 as they are to store (H5Dwrite_chunk).
void writeDailyChunks(const std::string& path, std::span<const StationSeries> stations,
                      const Layout& layout) {
  if (layout.days == 0 || layout.stations == 0) return;
  const std::size_t rowsPerChunk = chunkRows(layout.days, layout.stations);
  const std::size_t chunks = (layout.days + rowsPerChunk - 1) / rowsPerChunk;
  const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1,
                                                      std::min<std::size_t>(chunks, 16));
  Hdf5Id file(H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT), H5Fclose);
  std::vector<std::vector<unsigned char>> packed(chunks);
  for (std::size_t v = 0; v < kVariableCount; ++v) {
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::exception_ptr failure;
    const auto work = [&]() noexcept {
      try {
        std::vector<float> block;
        std::vector<unsigned char> planes;
        for (std::size_t c = next++; c < chunks; c = next++) {
          fillRows(stations, layout, v, c * rowsPerChunk, rowsPerChunk, block);
          packChunk(block, planes, packed[c]);
        }
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
        next = chunks;
      }
    };
    std::vector<std::thread> pool;
    for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
    if (failure) std::rethrow_exception(failure);

    const std::string name(kVariableName[v]);
    Hdf5Id set(H5Dopen2(file.get(), name.c_str(), H5P_DEFAULT), H5Dclose);
    for (std::size_t c = 0; c < chunks; ++c) {
      const std::array<hsize_t, 2> offset{c * rowsPerChunk, 0};
      if (H5Dwrite_chunk(set.get(), H5P_DEFAULT, 0, offset.data(), packed[c].size(),
                         packed[c].data()) < 0)
        throw ioError(EIO);
    }
    set.close();
  }
  file.close();
}

// The yearly or monthly variables `member` of the stations, `slots` rows
// from slot `first`, into the variables `varids` of the names `names`.
template <class Variable>
void writePeriodic(int ncid, std::span<const StationSeries> stations,
                   std::vector<Variable> StationSeries::*member, int first, std::size_t slots,
                   const std::vector<const Variable*>& names, const std::vector<int>& varids) {
  std::vector<float> block;
  for (std::size_t k = 0; k < names.size(); ++k) {
    block.assign(slots * stations.size(), kFloatFill);
    for (std::size_t s = 0; s < stations.size(); ++s) {
      for (const Variable& variable : stations[s].*member) {
        if (variable.name != names[k]->name) continue;
        for (std::size_t i = 0; i < variable.values.size(); ++i) {
          const double value = variable.values[i];
          if (std::isnan(value)) continue;
          const auto slot = static_cast<std::size_t>(firstSlot(variable) - first) + i;
          block[slot * stations.size() + s] = static_cast<float>(value);
        }
      }
    }
    check(nc_put_var_float(ncid, varids[k], block.data()));
  }
}

void writeYearly(std::span<const StationSeries> stations, const Layout& layout) {
  if (layout.years == 0) return;
  const int ncid = layout.yearGroup;
  std::vector<int> years(layout.years);
  for (std::size_t y = 0; y < layout.years; ++y) years[y] = layout.firstYear + static_cast<int>(y);
  check(nc_put_var_int(ncid, layout.yearVar, years.data()));
  writePeriodic(ncid, stations, &StationSeries::yearly, layout.firstYear, layout.years,
                layout.yearly, layout.yearlyVars);
}

void writeMonthly(std::span<const StationSeries> stations, const Layout& layout) {
  if (layout.months == 0) return;
  const int ncid = layout.monthGroup;
  std::vector<double> middle(layout.months);
  std::vector<double> bounds(2 * layout.months);
  const double origin = analysis::dayNumber(kTimeOrigin);
  for (std::size_t m = 0; m < layout.months; ++m) {
    const int slot = layout.firstMonth + static_cast<int>(m);
    const int year = slot / 12;
    const int month = slot % 12 + 1;
    const double start = analysis::dayNumber({year, month, 1}) - origin;
    const double end = start + analysis::daysInMonth(year, month);
    bounds[2 * m] = start;
    bounds[2 * m + 1] = end;
    middle[m] = (start + end) / 2;
  }
  check(nc_put_var_double(ncid, layout.monthVar, middle.data()));
  check(nc_put_var_double(ncid, layout.monthBoundsVar, bounds.data()));
  writePeriodic(ncid, stations, &StationSeries::monthly, layout.firstMonth, layout.months,
                layout.monthly, layout.monthlyVars);
}

// A scratch file for libnetcdf, which writes by name: made in the system's
// temporary folder and removed when the object goes.
class ScratchFile {
 public:
  ScratchFile() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "meteotab-netcdf-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw ioError(errno);
    ::close(fd);
    path_ = std::move(pattern);
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The content of file `from` written to `to`, a block at a time.
void copyInto(const std::string& from, OutputFile& to) {
  std::unique_ptr<InputFile> in = systemFileSystem().openRead(from);
  std::vector<char> block(std::size_t{1} << 20);
  while (const std::size_t n = in->read(block.data(), block.size())) to.write(block.data(), n);
  in->close();
}

// Owns the dataset being made until it is closed.
class Dataset {
 public:
  explicit Dataset(int ncid) : ncid_(ncid) {}
  ~Dataset() {
    if (ncid_ >= 0) nc_close(ncid_);
  }
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;
  void close() {
    const int status = nc_close(ncid_);
    ncid_ = -1;
    check(status);
  }

 private:
  int ncid_;
};

// The yearly or monthly variables `member` of the stations, one a name in the
// order first met, on `dims`: their names into `names`, their ids into `varids`.
template <class Variable>
void definePeriodic(int ncid, std::span<const StationSeries> stations,
                    std::vector<Variable> StationSeries::*member, std::array<int, 2> dims,
                    std::size_t slots, const std::string& coordinates, const WriteOptions& options,
                    std::vector<const Variable*>& names, std::vector<int>& varids) {
  for (const StationSeries& station : stations) {
    for (const Variable& variable : station.*member) {
      const bool known = std::any_of(names.begin(), names.end(),
                                     [&](const Variable* v) { return v->name == variable.name; });
      if (!known) names.push_back(&variable);
    }
  }
  for (const Variable* variable : names) {
    int varid = -1;
    check(nc_def_var(ncid, variable->name.c_str(), NC_FLOAT, 2, dims.data(), &varid));
    if (!options.classic) compress(ncid, varid, slots, stations.size());
    check(nc_put_att_float(ncid, varid, "_FillValue", NC_FLOAT, 1, &kFloatFill));
    putText(ncid, varid, "long_name", variable->longName);
    putText(ncid, varid, "units", variable->units);
    putText(ncid, varid, "coordinates", coordinates);
    varids.push_back(varid);
  }
}

void defineFile(int ncid, std::span<const StationSeries> stations, const WriteOptions& options,
                Layout& layout, std::vector<TextColumn>& texts) {
  int timeDim = -1, stationDim = -1, yearDim = -1, monthDim = -1;
  defineAxes(ncid, stations, options.classic, layout, timeDim, stationDim, yearDim, monthDim);

  for (TextColumn& text : texts) {
    for (const StationSeries& station : stations)
      text.length = std::max(text.length, text.get(station).size());
    int lengthDim = -1;
    check(nc_def_dim(ncid, (std::string(text.name) + "_strlen").c_str(), text.length, &lengthDim));
    const std::array<int, 2> dims{stationDim, lengthDim};
    check(nc_def_var(ncid, text.name, NC_CHAR, 2, dims.data(), &text.varid));
    putText(ncid, text.varid, "long_name", text.longName);
    // So that readers decode the bytes as text (xarray does).
    putText(ncid, text.varid, "_Encoding", "utf-8");
  }
  putText(ncid, texts[0].varid, "cf_role", "timeseries_id");

  static constexpr std::array<const char*, 3> kCoordinateName{"lat", "lon", "alt"};
  static constexpr std::array<const char*, 3> kCoordinateStandard{"latitude", "longitude",
                                                                  "surface_altitude"};
  static constexpr std::array<const char*, 3> kCoordinateLong{
      "station latitude", "station longitude", "station elevation above sea level"};
  static constexpr std::array<const char*, 3> kCoordinateUnits{"degrees_north", "degrees_east",
                                                               "m"};
  std::string coordinates = "time";
  for (std::size_t c = 0; c < 3; ++c) {
    const bool known = std::any_of(stations.begin(), stations.end(), [c](const StationSeries& s) {
      return coordinate(s, c).has_value();
    });
    if (!known) continue;
    int& varid = layout.coordinateVars[c];
    check(nc_def_var(ncid, kCoordinateName[c], NC_DOUBLE, 1, &stationDim, &varid));
    putText(ncid, varid, "standard_name", kCoordinateStandard[c]);
    putText(ncid, varid, "long_name", kCoordinateLong[c]);
    putText(ncid, varid, "units", kCoordinateUnits[c]);
    check(nc_put_att_double(ncid, varid, "_FillValue", NC_DOUBLE, 1, &kDoubleFill));
    // The elevation stays out of `coordinates` and has no `axis` or
    // `positive`: CDO would take it for a vertical axis and refuse the data.
    if (c < 2) {
      coordinates += ' ';
      coordinates += kCoordinateName[c];
    }
  }
  coordinates += " station_name";

  const std::array<int, 2> dailyDims{timeDim, stationDim};
  for (int v = 0; v < kVariableCount; ++v) {
    const DailyMeta& meta = kDailyMeta[static_cast<std::size_t>(v)];
    int& varid = layout.dailyVars[static_cast<std::size_t>(v)];
    check(nc_def_var(
        ncid, std::string(kVariableName[static_cast<std::size_t>(v)]).c_str(),
        NC_FLOAT, 2, dailyDims.data(), &varid));
    if (!options.classic) compress(ncid, varid, layout.days, layout.stations);
    check(nc_put_att_float(ncid, varid, "_FillValue", NC_FLOAT, 1, &kFloatFill));
    putText(ncid, varid, "standard_name", meta.standardName);
    putText(ncid, varid, "long_name", meta.longName);
    putText(ncid, varid, "units", meta.units);
    putText(ncid, varid, "cell_methods", meta.cellMethods);
    putText(ncid, varid, "coordinates", coordinates);
  }

  std::string yearCoordinates = coordinates;
  yearCoordinates.replace(0, 4, "year");
  definePeriodic(layout.yearGroup, stations, &StationSeries::yearly, {yearDim, stationDim},
                 layout.years, yearCoordinates, options, layout.yearly, layout.yearlyVars);
  std::string monthCoordinates = coordinates;
  monthCoordinates.replace(0, 4, "month");
  definePeriodic(layout.monthGroup, stations, &StationSeries::monthly, {monthDim, stationDim},
                 layout.months, monthCoordinates, options, layout.monthly, layout.monthlyVars);

  putText(ncid, NC_GLOBAL, "Conventions", "CF-1.8");
  putText(ncid, NC_GLOBAL, "featureType", "timeSeries");
  putText(ncid, NC_GLOBAL, "title",
          "daily records of " + std::to_string(stations.size()) +
              (stations.size() == 1 ? " station" : " stations"));
  putText(ncid, NC_GLOBAL, "source", options.source);
  putText(ncid, NC_GLOBAL, "data_folder", options.folder);
}

void writeStationTexts(int ncid, std::span<const StationSeries> stations, const Layout& layout,
                       const std::vector<TextColumn>& texts) {
  if (layout.stations == 0) return;
  std::vector<int> numbers;
  for (const StationSeries& station : stations) numbers.push_back(station.number);
  check(nc_put_var_int(ncid, layout.stationVar, numbers.data()));
  for (const TextColumn& text : texts) {
    std::string block(layout.stations * text.length, '\0');
    for (std::size_t s = 0; s < layout.stations; ++s) {
      const std::string value = text.get(stations[s]);
      std::copy(value.begin(), value.end(),
                block.begin() + static_cast<std::ptrdiff_t>(s * text.length));
    }
    check(nc_put_var_text(ncid, text.varid, block.data()));
  }
  for (std::size_t c = 0; c < 3; ++c) {
    const int varid = layout.coordinateVars[c];
    if (varid < 0) continue;
    std::vector<double> values;
    for (const StationSeries& station : stations)
      values.push_back(coordinate(station, c).value_or(kDoubleFill));
    check(nc_put_var_double(ncid, varid, values.data()));
  }
}

// The file `name`, made by libnetcdf and for the daily chunks of netCDF-4 by
// HDF5, each opening it by its name.
void writeFile(const std::string& name, std::span<const StationSeries> stations,
               const WriteOptions& options) {
  int ncid = -1;
  check(nc_create(name.c_str(), NC_CLOBBER | (options.classic ? NC_64BIT_OFFSET : NC_NETCDF4),
                  &ncid));
  Dataset dataset(ncid);
  if (options.classic) {
    int old = 0;
    check(nc_set_fill(ncid, NC_NOFILL, &old));  // every value is written
  }
  Layout layout;
  std::vector<TextColumn> texts{
      {"station_name", "station name", [](const StationSeries& s) { return s.name; }},
      {"wmo_index", "WMO station index", [](const StationSeries& s) { return s.wmoIndex; }},
      {"file_code", "code of the station's observation file",
       [](const StationSeries& s) { return s.fileCode; }},
  };
  defineFile(ncid, stations, options, layout, texts);
  check(nc_enddef(ncid));

  std::vector<double> time(layout.days);
  const double origin = analysis::dayNumber(kTimeOrigin);
  for (std::size_t i = 0; i < layout.days; ++i)
    time[i] = layout.firstDay + static_cast<double>(i) - origin;
  if (layout.days > 0) check(nc_put_var_double(ncid, layout.timeVar, time.data()));
  writeStationTexts(ncid, stations, layout, texts);
  if (options.classic) writeDaily(ncid, stations, layout);
  writeYearly(stations, layout);
  writeMonthly(stations, layout);

  dataset.close();
  if (!options.classic) writeDailyChunks(name, stations, layout);
}

}  // namespace

StationSeries stationSeries(int number, const analysis::DailySeries& series) {
  StationSeries station;
  station.number = number;
  const Station& entry = kStations[static_cast<std::size_t>(number - 1)];
  station.name = entry.name;
  station.wmoIndex = wmoIndex(number);
  station.fileCode = entry.fileCode;
  station.firstDay = series.firstDay;
  for (int v = 0; v < kVariableCount; ++v) {
    const std::vector<double>& values = series.values[static_cast<std::size_t>(v)];
    std::vector<float>& out = station.daily[static_cast<std::size_t>(v)];
    out.resize(values.size());
    std::transform(values.begin(), values.end(), out.begin(),
                   [](double x) { return static_cast<float>(x); });
  }
  return station;
}

std::vector<YearlyVariable> sectorIndexVariables(const analysis::SectorIndices& indices) {
  std::vector<YearlyVariable> variables;
  if (indices.years() <= 0) return variables;
  for (int i = 0; i < analysis::kSectorAnnualCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    variables.push_back({std::string(analysis::kSectorAnnualName[k]), kSectorMeta[k].units,
                         kSectorMeta[k].longName, indices.firstYear, indices.annual[k]});
  }
  return variables;
}

std::vector<MonthlyVariable> droughtVariables(const analysis::DroughtReport& report) {
  std::vector<MonthlyVariable> variables;
  if (report.pet.empty()) return variables;
  variables.push_back({"pet", "mm",
                       "potential evapotranspiration of the month (" +
                           std::string(analysis::petMethodName(report.petMethod)) + ")",
                       report.firstYear, report.pet});
  for (std::size_t s = 0; s < report.scales.size(); ++s) {
    const std::string scale = std::to_string(report.scales[s]);
    variables.push_back({"spi_" + scale, "1",
                         "standardised precipitation index over " + scale + " months",
                         report.firstYear, report.spi[s]});
    variables.push_back({"spei_" + scale, "1",
                         "standardised precipitation-evapotranspiration index over " + scale +
                             " months",
                         report.firstYear, report.spei[s]});
  }
  return variables;
}

std::vector<YearlyVariable> annualIndexVariables(const analysis::Indices& indices) {
  std::vector<YearlyVariable> variables;
  if (indices.years() <= 0) return variables;
  for (int i = 0; i < analysis::kAnnualIndexCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    variables.push_back({std::string(analysis::kAnnualIndexName[k]), kIndexMeta[k].units,
                         kIndexMeta[k].longName, indices.firstYear, indices.annual[k]});
  }
  return variables;
}

void writeStations(FileSystem& fs, const std::string& path, std::span<const StationSeries> stations,
                   const WriteOptions& options) {
  if (stations.empty()) throw Error(ErrorKind::NoData);
  // libnetcdf writes by name. A netCDF-3 file is written straight into the
  // file the file layer creates beside `path`, given a name for the purpose.
  // HDF5 locks the file it writes, which the file layer holds locked already:
  // a netCDF-4 file is made in a scratch file and copied into it. (A file
  // made in libnetcdf's memory instead cannot be opened for writing later, by
  // NCO or xarray's append mode.)
  std::string tempName;
  std::unique_ptr<OutputFile> file = fs.createBeside(path, tempName);
  try {
    if (options.classic) {
      tempName = file->link();
      writeFile(tempName, stations, options);
    } else {
      const ScratchFile scratch;
      writeFile(scratch.path(), stations, options);
      copyInto(scratch.path(), *file);
    }
  } catch (...) {
    file.reset();
    fs.remove(tempName);
    throw;
  }
  FileBatch batch(fs);
  batch.adopt(path, std::move(tempName), std::move(file));
  batch.commit();
}

}  // namespace meteotab::netcdf
