// SPDX-License-Identifier: GPL-3.0-or-later
// The NetCDF output: every value, axis and attribute read back with libnetcdf,
// and the files read by the tools they are made for (xarray, CDO, ncdump)
// where these are installed.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/completeness.h"
#include "analysis/drought.h"
#include "analysis/indices_report.h"
#include "analysis/sector.h"
#include "analysis/series.h"
#include "cli/cli.h"
#include "netcdf/netcdf.h"
#include "stations/stations.h"
#include "tests/fixture.h"
#include "tests/test_util.h"

namespace meteotab::netcdf {
namespace {

using analysis::CivilDate;
using analysis::dayNumber;
using testing::TempDir;

constexpr float kNaF = std::numeric_limits<float>::quiet_NaN();

// An open dataset, closed when the object goes; its root group or the child
// group `group` of the root (its dimensions, the root's included, its
// variables and attributes).
class Nc {
 public:
  explicit Nc(const std::string& path, const std::string& group = "") {
    EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &root_), NC_NOERR) << path;
    id_ = root_;
    if (!group.empty()) {
      EXPECT_EQ(nc_inq_grp_ncid(root_, group.c_str(), &id_), NC_NOERR) << group;
    }
  }
  ~Nc() {
    if (root_ >= 0) nc_close(root_);
  }
  Nc(const Nc&) = delete;
  Nc& operator=(const Nc&) = delete;

  int var(const std::string& name) const {
    int varid = -1;
    EXPECT_EQ(nc_inq_varid(id_, name.c_str(), &varid), NC_NOERR) << name;
    return varid;
  }
  bool has(const std::string& name) const {
    int varid = -1;
    return nc_inq_varid(id_, name.c_str(), &varid) == NC_NOERR;
  }
  std::size_t dim(const std::string& name) const {
    int dimid = -1;
    std::size_t length = 0;
    EXPECT_EQ(nc_inq_dimid(id_, name.c_str(), &dimid), NC_NOERR) << name;
    nc_inq_dimlen(id_, dimid, &length);
    return length;
  }
  // The names of a variable's dimensions.
  std::vector<std::string> dims(const std::string& name) const {
    int count = 0;
    int ids[NC_MAX_VAR_DIMS];
    nc_inq_varndims(id_, var(name), &count);
    nc_inq_vardimid(id_, var(name), ids);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      char text[NC_MAX_NAME + 1] = {};
      nc_inq_dimname(id_, ids[i], text);
      names.emplace_back(text);
    }
    return names;
  }
  // A text attribute; "(none)" when there is none. NC_GLOBAL for the file's.
  std::string text(const std::string& variable, const std::string& name) const {
    const int varid = variable.empty() ? NC_GLOBAL : var(variable);
    std::size_t length = 0;
    if (nc_inq_attlen(id_, varid, name.c_str(), &length) != NC_NOERR) return "(none)";
    std::string value(length, '\0');
    nc_get_att_text(id_, varid, name.c_str(), value.data());
    return value;
  }
  std::vector<float> floats(const std::string& name) const {
    std::vector<float> values(size(name));
    EXPECT_EQ(nc_get_var_float(id_, var(name), values.data()), NC_NOERR) << name;
    return values;
  }
  std::vector<double> doubles(const std::string& name) const {
    std::vector<double> values(size(name));
    EXPECT_EQ(nc_get_var_double(id_, var(name), values.data()), NC_NOERR) << name;
    return values;
  }
  // Row s of a char array (station, length), without its padding.
  std::string row(const std::string& name, std::size_t s) const {
    const std::vector<std::string> d = dims(name);
    const std::size_t length = dim(d[1]);
    std::string all(size(name), '\0');
    nc_get_var_text(id_, var(name), all.data());
    std::string value = all.substr(s * length, length);
    return value.substr(0, value.find('\0'));
  }
  int id() const { return id_; }
  // The names of the child groups.
  std::vector<std::string> groups() const {
    int count = 0;
    nc_inq_grps(id_, &count, nullptr);
    std::vector<int> ids(static_cast<std::size_t>(count));
    nc_inq_grps(id_, &count, ids.data());
    std::vector<std::string> names;
    for (const int group : ids) {
      char text[NC_MAX_NAME + 1] = {};
      nc_inq_grpname(group, text);
      names.emplace_back(text);
    }
    return names;
  }

 private:
  std::size_t size(const std::string& name) const {
    std::size_t total = 1;
    for (const std::string& d : dims(name)) total *= dim(d);
    return total;
  }
  int root_ = -1;
  int id_ = -1;
};

// The group of the yearly ("yearly") or monthly ("monthly") variables: the
// root of a netCDF-3 file, which has no groups.
std::string groupOf(bool classic, const std::string& name) { return classic ? "" : name; }

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether two series hold the same values, NaN where the other has NaN.
bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](double x, double y) {
    return std::isnan(x) ? std::isnan(y) : x == y;
  });
}

// Station 1 from 30 December 1899, five days with gaps, its position known
// but not its elevation; station 2 from 2 January 1900, four days, every
// coordinate known; station 3 without a valid date. Yearly values overlap
// over 1989 to 1991, "extra" only at station 1; monthly values over January
// 1989 to February 1990.
std::vector<StationSeries> smallNetwork() {
  std::vector<StationSeries> stations(3);
  stations[0].number = 1;
  stations[0].name = "Oстров Диксон";
  stations[0].wmoIndex = "20674";
  stations[0].fileCode = "F20674V4";
  stations[0].latitude = 73.5;
  stations[0].longitude = 80.4;
  stations[0].firstDay = dayNumber({1899, 12, 30});
  stations[0].daily = {{{-20.3f, kNaF, -19.9f, -25.f, -0.1f},
                        {-18.1f, -17.f, kNaF, -22.2f, 0.f},
                        {-15.5f, -14.9f, -13.f, kNaF, 0.2f},
                        {0.f, 1.3f, kNaF, 12.7f, 210.4f}}};
  stations[0].yearly = {{"fd", "days", "frost days", 1990, {200, std::nan("")}},
                        {"extra", "1", "a value of station 1 only", 1991, {0.25}}};
  stations[0].monthly = {{"spi_3", "1", "spi", 1990, {0.5, std::nan("")}}};
  stations[1].number = 2;
  stations[1].name = "Хатанга";
  stations[1].wmoIndex = "20891";
  stations[1].fileCode = "F20891V4";
  stations[1].latitude = 71.98;
  stations[1].longitude = 102.47;
  stations[1].altitude = 33;
  stations[1].firstDay = dayNumber({1900, 1, 2});
  stations[1].daily = {{{1.f, 2.f, 3.f, 4.f},
                        {5.f, 6.f, 7.f, 8.f},
                        {9.f, 10.f, 11.f, 12.f},
                        {0.f, 0.f, 0.5f, 1.5f}}};
  stations[1].yearly = {{"fd", "days", "frost days", 1989, {150, 151}}};
  stations[1].monthly = {{"spi_3", "1", "spi", 1989, {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11,
                                                      -12, 1.75}}};
  stations[2].number = 3;
  stations[2].name = "Чокурдах";
  stations[2].wmoIndex = "21946";
  stations[2].fileCode = "F21946V4";
  return stations;
}

std::string written(const TempDir& dir, const std::vector<StationSeries>& stations, bool classic,
                    const std::string& name = "network.nc") {
  const std::string path = (dir.path() / name).string();
  writeStations(systemFileSystem(), path, stations, {classic, "meteotab-cli test", "data/"});
  return path;
}

// Whether a command runs and ends with status 0.
bool commandWorks(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string commandOutput(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

TEST(NetcdfTest, EveryValueLandsOnTheSharedAxesInBothFormats) {
  const std::vector<StationSeries> stations = smallNetwork();
  for (bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "netCDF-3" : "netCDF-4");
    TempDir dir;
    const std::string path = written(dir, stations, classic);
    {
      // A tool can open it to change it (NCO, xarray's append mode).
      int ncid = -1;
      EXPECT_EQ(nc_open(path.c_str(), NC_WRITE, &ncid), NC_NOERR);
      nc_close(ncid);
    }
    Nc nc(path);
    int format = 0;
    nc_inq_format(nc.id(), &format);
    EXPECT_EQ(format, classic ? NC_FORMAT_64BIT_OFFSET : NC_FORMAT_NETCDF4);

    // 30 December 1899 to 5 January 1900; 1 January 1900 is day 36524 of
    // the Gregorian calendar counted from 1 January 1800 (1800 not leap).
    ASSERT_EQ(nc.dim("time"), 7u);
    ASSERT_EQ(nc.dim("station"), 3u);
    const std::vector<double> time = nc.doubles("time");
    for (std::size_t i = 0; i < time.size(); ++i)
      EXPECT_EQ(time[i], 36522.0 + static_cast<double>(i));
    EXPECT_EQ(nc.dims("tn"), (std::vector<std::string>{"time", "station"}));

    const std::array<std::size_t, 3> offset{0, 3, 0};
    for (int v = 0; v < kVariableCount; ++v) {
      const std::string name(kVariableName[static_cast<std::size_t>(v)]);
      const std::vector<float> values = nc.floats(name);
      ASSERT_EQ(values.size(), 21u);
      for (std::size_t s = 0; s < 3; ++s) {
        const std::vector<float>& ours = stations[s].daily[static_cast<std::size_t>(v)];
        for (std::size_t t = 0; t < 7; ++t) {
          const float got = values[t * 3 + s];
          const bool inside = t >= offset[s] && t - offset[s] < ours.size();
          const float want = inside ? ours[t - offset[s]] : kNaF;
          if (std::isnan(want)) {
            EXPECT_TRUE(sameBits(got, NC_FILL_FLOAT))
                << name << " " << s << " " << t << ": " << got;
          } else {
            EXPECT_TRUE(sameBits(got, want))
                << name << " " << s << " " << t << ": " << got << " " << want;
          }
        }
      }
    }

    std::vector<int> numbers(3);
    nc_get_var_int(nc.id(), nc.var("station"), numbers.data());
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
    for (std::size_t s = 0; s < 3; ++s) {
      EXPECT_EQ(nc.row("station_name", s), stations[s].name);
      EXPECT_EQ(nc.row("wmo_index", s), stations[s].wmoIndex);
      EXPECT_EQ(nc.row("file_code", s), stations[s].fileCode);
    }
    EXPECT_EQ(nc.doubles("lat"), (std::vector<double>{73.5, 71.98, NC_FILL_DOUBLE}));
    EXPECT_EQ(nc.doubles("lon"), (std::vector<double>{80.4, 102.47, NC_FILL_DOUBLE}));
    EXPECT_EQ(nc.doubles("alt"), (std::vector<double>{NC_FILL_DOUBLE, 33, NC_FILL_DOUBLE}));

    // netCDF-4 keeps the yearly and the monthly variables, with their axes,
    // out of the root, each in a group on the root's station dimension.
    const std::vector<std::string> groups{"yearly", "monthly"};
    EXPECT_EQ(nc.groups(), classic ? std::vector<std::string>{} : groups);
    for (const char* name : {"year", "fd", "extra", "month", "month_bnds", "spi_3"})
      EXPECT_EQ(nc.has(name), classic) << name;

    // The year axis spans every yearly value; a station without a variable
    // or a year has the fill value there.
    Nc yearly(path, groupOf(classic, "yearly"));
    ASSERT_EQ(yearly.dim("year"), 3u);
    std::vector<int> years(3);
    nc_get_var_int(yearly.id(), yearly.var("year"), years.data());
    EXPECT_EQ(years, (std::vector<int>{1989, 1990, 1991}));
    const float f = NC_FILL_FLOAT;
    EXPECT_EQ(yearly.floats("fd"), (std::vector<float>{f, 150, f, 200, 151, f, f, f, f}));
    EXPECT_EQ(yearly.floats("extra"), (std::vector<float>{f, f, f, f, f, f, 0.25f, f, f}));
    EXPECT_EQ(yearly.dims("fd"), (std::vector<std::string>{"year", "station"}));
    EXPECT_EQ(yearly.text("fd", "units"), "days");
    EXPECT_EQ(yearly.text("fd", "coordinates"), "year lat lon station_name");
    EXPECT_EQ(yearly.text("extra", "long_name"), "a value of station 1 only");

    // The month axis: the middle of each month from January 1989 to February
    // 1990, with the month as its bounds; 1 January 1989 is day 69031.
    Nc monthly(path, groupOf(classic, "monthly"));
    ASSERT_EQ(monthly.dim("month"), 14u);
    const std::vector<double> month = monthly.doubles("month");
    const std::vector<double> bounds = monthly.doubles("month_bnds");
    EXPECT_EQ(month[0], 69031 + 15.5);
    EXPECT_EQ(month[1], 69031 + 31 + 14);
    EXPECT_EQ(month[13], 69031 + 365 + 31 + 14);
    EXPECT_EQ(bounds[0], 69031);
    EXPECT_EQ(bounds[1], 69031 + 31);
    EXPECT_EQ(bounds[27], 69031 + 365 + 31 + 28);
    EXPECT_EQ(monthly.text("month", "units"), "days since 1800-01-01");
    EXPECT_EQ(monthly.text("month", "bounds"), "month_bnds");
    EXPECT_EQ(monthly.dims("spi_3"), (std::vector<std::string>{"month", "station"}));
    const std::vector<float> spi = monthly.floats("spi_3");
    ASSERT_EQ(spi.size(), 42u);
    for (std::size_t m = 0; m < 14; ++m) {
      const float station1 = m == 12 ? 0.5f : f;
      const float station2 = m < 12 ? -static_cast<float>(m + 1) : m == 12 ? 1.75f : f;
      EXPECT_EQ(spi[m * 3], station1) << m;
      EXPECT_EQ(spi[m * 3 + 1], station2) << m;
      EXPECT_EQ(spi[m * 3 + 2], f) << m;
    }
    EXPECT_EQ(monthly.text("spi_3", "coordinates"), "month lat lon station_name");

    if (!classic) {
      int shuffle = 0, deflate = 0, level = 0;
      nc_inq_var_deflate(nc.id(), nc.var("tg"), &shuffle, &deflate, &level);
      EXPECT_TRUE(shuffle && deflate && level > 0);
    }
  }
}

TEST(NetcdfTest, AttributesFollowTheConventions) {
  TempDir dir;
  Nc nc(written(dir, smallNetwork(), false));
  EXPECT_EQ(nc.text("", "Conventions"), "CF-1.8");
  EXPECT_EQ(nc.text("", "featureType"), "timeSeries");
  EXPECT_EQ(nc.text("", "source"), "meteotab-cli test");
  EXPECT_EQ(nc.text("", "data_folder"), "data/");
  EXPECT_EQ(nc.text("time", "units"), "days since 1800-01-01");
  EXPECT_EQ(nc.text("time", "calendar"), "proleptic_gregorian");
  EXPECT_EQ(nc.text("station_name", "cf_role"), "timeseries_id");
  struct Expected {
    const char* name;
    const char* standardName;
    const char* units;
    const char* cellMethods;
  };
  for (const Expected& e :
       {Expected{"tn", "air_temperature", "degC", "time: minimum"},
        Expected{"tg", "air_temperature", "degC", "time: mean"},
        Expected{"tx", "air_temperature", "degC", "time: maximum"},
        Expected{"pr", "lwe_thickness_of_precipitation_amount", "mm", "time: sum"}}) {
    EXPECT_EQ(nc.text(e.name, "standard_name"), e.standardName) << e.name;
    EXPECT_EQ(nc.text(e.name, "units"), e.units) << e.name;
    EXPECT_EQ(nc.text(e.name, "cell_methods"), e.cellMethods) << e.name;
    float fill = 0;
    EXPECT_EQ(nc_get_att_float(nc.id(), nc.var(e.name), "_FillValue", &fill), NC_NOERR);
    EXPECT_TRUE(sameBits(fill, NC_FILL_FLOAT));
    // CDO rejects an elevation among the coordinates.
    EXPECT_EQ(nc.text(e.name, "coordinates"), "time lat lon station_name") << e.name;
  }
  EXPECT_EQ(nc.text("alt", "standard_name"), "surface_altitude");
  EXPECT_EQ(nc.text("alt", "units"), "m");
  EXPECT_EQ(nc.text("lat", "units"), "degrees_north");
}

TEST(NetcdfTest, UnknownPositionsLeaveTheirVariablesOut) {
  std::vector<StationSeries> stations = smallNetwork();
  for (StationSeries& s : stations) s.latitude = s.longitude = s.altitude = std::nullopt;
  stations.resize(1);
  stations[0].yearly.clear();
  stations[0].monthly.clear();
  TempDir dir;
  Nc nc(written(dir, stations, false));
  EXPECT_FALSE(nc.has("lat") || nc.has("lon") || nc.has("alt") || nc.has("year") ||
               nc.has("month") || nc.has("month_bnds"));
  EXPECT_TRUE(nc.groups().empty());
  EXPECT_EQ(nc.text("tn", "coordinates"), "time station_name");
  EXPECT_EQ(nc.dim("time"), 5u);
}

// Stations none of which has a valid date still make a file the tools can
// open, with an empty time axis; no station at all makes no file.
TEST(NetcdfTest, EmptySeriesMakeAReadableFileAndNoStationsNone) {
  std::vector<StationSeries> stations = smallNetwork();
  stations.erase(stations.begin(), stations.begin() + 2);
  for (bool classic : {false, true}) {
    TempDir dir;
    {
      Nc nc(written(dir, stations, classic));
      EXPECT_EQ(nc.dim("station"), 1u);
      EXPECT_EQ(nc.dim("time"), 0u);
      EXPECT_EQ(nc.row("file_code", 0), "F21946V4");
    }
    const std::string path = (dir.path() / "none.nc").string();
    EXPECT_EQ(testing::messageOf([&] {
                writeStations(systemFileSystem(), path, {}, {classic, "", ""});
              }),
              "No observation file imported");
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(NetcdfTest, AFileThatCannotBeWrittenFailsWithTheFileLayersError) {
  TempDir dir;
  const std::string path = (dir.path() / "missing" / "network.nc").string();
  EXPECT_EQ(
      testing::messageOf([&] { writeStations(systemFileSystem(), path, smallNetwork(), {}); }),
      "Invalid filename");
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The new file takes the place of an older one, and the file it was made in
// is gone, in both formats.
TEST(NetcdfTest, AFileReplacesAnOlderOneAndLeavesNoOtherFile) {
  for (bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "netCDF-3" : "netCDF-4");
    TempDir dir;
    testing::writeFile(dir.path() / "network.nc", "an older file");
    {
      Nc nc(written(dir, smallNetwork(), classic));
      EXPECT_EQ(nc.dim("station"), 3u);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"network.nc"});
  }
}

// The annual indices carry their report's names, units and values.
TEST(NetcdfTest, AnnualIndicesBecomeYearlyVariables) {
  const analysis::DailySeries series =
      analysis::buildDailySeries(testing::readObservationFixture("1018935.m02"));
  const analysis::Completeness completeness(series);
  const analysis::Indices indices = analysis::computeAllIndices(series, completeness, {}, {});
  const std::vector<YearlyVariable> variables = annualIndexVariables(indices);
  ASSERT_EQ(variables.size(), static_cast<std::size_t>(analysis::kAnnualIndexCount));
  for (std::size_t i = 0; i < variables.size(); ++i) {
    EXPECT_EQ(variables[i].name, analysis::kAnnualIndexName[i]);
    EXPECT_EQ(variables[i].firstYear, indices.firstYear);
    EXPECT_FALSE(variables[i].units.empty() || variables[i].longName.empty()) << variables[i].name;
  }
  EXPECT_EQ(variables[analysis::kTxx].units, "degC");
  EXPECT_EQ(variables[analysis::kPrcptot].units, "mm");
  EXPECT_EQ(variables[analysis::kTn90p].units, "%");
  EXPECT_EQ(variables[analysis::kCdd].units, "days");
}

// The sector report's annual indices and the drought report's monthly values
// carry their names, units and values.
TEST(NetcdfTest, SectorAndDroughtReportsBecomeYearlyAndMonthlyVariables) {
  const analysis::DailySeries series =
      analysis::buildDailySeries(testing::readObservationFixture("1018935.m02"));
  const analysis::Completeness completeness(series);
  const analysis::SectorIndices sector =
      analysis::computeSectorIndices(series, completeness, {}, analysis::YearPeriod{1961, 1990});
  const std::vector<YearlyVariable> yearly = sectorIndexVariables(sector);
  ASSERT_EQ(yearly.size(), static_cast<std::size_t>(analysis::kSectorAnnualCount));
  for (std::size_t i = 0; i < yearly.size(); ++i) {
    EXPECT_EQ(yearly[i].name, analysis::kSectorAnnualName[i]);
    EXPECT_EQ(yearly[i].firstYear, sector.firstYear);
    EXPECT_TRUE(sameValues(yearly[i].values, sector.annual[i])) << yearly[i].name;
    EXPECT_FALSE(yearly[i].longName.empty()) << yearly[i].name;
  }
  for (const auto& [index, units] : std::vector<std::pair<std::size_t, std::string>>{
           {analysis::kTnlt2, "days"}, {analysis::kTxgt50p, "%"}, {analysis::kTmm, "degC"},
           {analysis::kHddheatn, "K day"}, {analysis::kRxdday, "mm"}, {analysis::kTxdtnd, "1"}})
    EXPECT_EQ(yearly[index].units, units) << yearly[index].name;

  analysis::DroughtOptions options;
  options.latitude = 72;
  options.userScale = 9;
  const analysis::DroughtReport drought =
      analysis::computeDrought(analysis::droughtInputs(series, completeness), {1961, 1990},
                               options);
  const std::vector<MonthlyVariable> monthly = droughtVariables(drought);
  std::vector<std::string> names;
  for (const MonthlyVariable& v : monthly) {
    names.push_back(v.name);
    EXPECT_EQ(v.firstYear, drought.firstYear);
    EXPECT_EQ(v.values.size(), drought.pet.size()) << v.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"pet", "spi_3", "spei_3", "spi_6", "spei_6", "spi_12",
                                             "spei_12", "spi_9", "spei_9"}));
  EXPECT_EQ(monthly[0].units, "mm");
  EXPECT_TRUE(sameValues(monthly[0].values, drought.pet));
  EXPECT_NE(monthly[0].longName.find("hargreaves"), std::string::npos) << monthly[0].longName;
  EXPECT_EQ(monthly[8].units, "1");
  EXPECT_TRUE(sameValues(monthly[7].values, drought.spi[3]));
  EXPECT_TRUE(sameValues(monthly[8].values, drought.spei[3]));
  // A station without drought values or sector years adds nothing.
  EXPECT_TRUE(droughtVariables({}).empty() && sectorIndexVariables({}).empty());
}

// A real station (tests/data/1018935.m02) as station 1 with its indices, and
// a station with a gap as station 2, both with a position, the first with an
// elevation.
class NetcdfReadersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stations_ = new std::vector<StationSeries>;
    series_ = new std::vector<analysis::DailySeries>;
    for (const char* file : {"1018935.m02", "edge_gap.m02"}) {
      series_->push_back(analysis::buildDailySeries(testing::readObservationFixture(file)));
      stations_->push_back(stationSeries(static_cast<int>(stations_->size()) + 1, series_->back()));
    }
    // Positions as the station metadata gives them.
    (*stations_)[0].latitude = 73.5;
    (*stations_)[0].longitude = 80.4;
    (*stations_)[0].altitude = 47;
    (*stations_)[1].latitude = 71.98;
    (*stations_)[1].longitude = 102.47;
    const analysis::Completeness completeness((*series_)[0]);
    (*stations_)[0].yearly =
        annualIndexVariables(analysis::computeAllIndices((*series_)[0], completeness, {}, {}));
    for (YearlyVariable& v : sectorIndexVariables(analysis::computeSectorIndices(
             (*series_)[0], completeness, {}, analysis::YearPeriod{1961, 1990})))
      (*stations_)[0].yearly.push_back(std::move(v));
    analysis::DroughtOptions drought;
    drought.latitude = 73.5;
    (*stations_)[0].monthly = droughtVariables(analysis::computeDrought(
        analysis::droughtInputs((*series_)[0], completeness), {1961, 1990}, drought));
  }
  // Station 1's variable of this name.
  template <class Variable>
  static const Variable& named(const std::vector<Variable>& variables, const std::string& name) {
    return *std::find_if(variables.begin(), variables.end(),
                         [&](const Variable& v) { return v.name == name; });
  }
  static void TearDownTestSuite() {
    delete stations_;
    delete series_;
  }
  static std::vector<StationSeries>* stations_;
  static std::vector<analysis::DailySeries>* series_;
};

std::vector<StationSeries>* NetcdfReadersTest::stations_ = nullptr;
std::vector<analysis::DailySeries>* NetcdfReadersTest::series_ = nullptr;

// Reads the file with xarray, its root and its groups yearly and monthly
// (xarray decodes the times, the fill values, the texts, and the counts of
// days as durations), and writes each variable's values as float32 into
// VAR.bin, and the decoded axes and texts into axes.txt.
constexpr const char* kXarrayScript = R"(
import sys
import numpy as np
import xarray as xr
path, out = sys.argv[1], sys.argv[2]
ds = xr.open_dataset(path)
yearly = xr.open_dataset(path, group="yearly")
monthly = xr.open_dataset(path, group="monthly")
for group, names in [(ds, ["tn", "tg", "tx", "pr"]),
                     (yearly, ["fd", "txx", "prcptot", "tmm", "gddgrown"]),
                     (monthly, ["spi_3", "spei_12", "pet"])]:
    for name in names:
        values = group[name].transpose(group[name].dims[0], "station").values
        # A count of days (units "days") comes as a duration.
        if np.issubdtype(values.dtype, np.timedelta64):
            values = values / np.timedelta64(1, "D")
        values.astype("<f4").tofile(out + "/" + name + ".bin")
with open(out + "/axes.txt", "w", encoding="utf-8") as f:
    f.write(str(ds.time.values[0])[:10] + "\n")
    f.write(str(ds.time.values[-1])[:10] + "\n")
    f.write(" ".join(str(int(y)) for y in yearly.year.values[[0, -1]]) + "\n")
    f.write(" ".join(str(s) for s in ds.station_name.values) + "\n")
    f.write(ds.attrs["featureType"] + "\n")
    f.write(str(monthly.month.values[0])[:19] + " " + str(monthly.month.values[-1])[:19] + "\n")
)";

TEST_F(NetcdfReadersTest, XarrayReadsOurValues) {
  // Debian's python3 first: the packages are installed for it, and a python3
  // earlier in the PATH may not have them.
  std::string python;
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    if (commandWorks(std::string(candidate) + " -c 'import xarray, netCDF4'")) {
      python = candidate;
      break;
    }
  }
  if (python.empty()) GTEST_SKIP() << "python3-xarray or python3-netcdf4 missing";
  TempDir dir;
  const std::string path = written(dir, *stations_, false);
  testing::writeFile(dir.path() / "read.py", kXarrayScript);
  ASSERT_TRUE(commandWorks(python + " '" + (dir.path() / "read.py").string() + "' '" + path +
                           "' '" + dir.path().string() + "'"));

  const std::int32_t first = std::min((*stations_)[0].firstDay, (*stations_)[1].firstDay);
  std::int32_t last = first;
  for (const StationSeries& s : *stations_)
    last = std::max(last, s.firstDay + static_cast<std::int32_t>(s.daily[0].size()) - 1);
  std::istringstream axes(testing::readFile(dir.path() / "axes.txt"));
  std::string line;
  std::getline(axes, line);
  const CivilDate a = analysis::civilDate(first);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", a.year, a.month, a.day);
  EXPECT_EQ(line, text);
  std::getline(axes, line);
  const CivilDate b = analysis::civilDate(last);
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", b.year, b.month, b.day);
  EXPECT_EQ(line, text);
  std::getline(axes, line);
  EXPECT_EQ(line,
            std::to_string((*stations_)[0].yearly[0].firstYear) + " " +
                std::to_string((*stations_)[0].yearly[0].firstYear +
                               static_cast<int>((*stations_)[0].yearly[0].values.size()) - 1));
  std::getline(axes, line);
  EXPECT_EQ(line, std::string(kStations[0].name) + " " + std::string(kStations[1].name));
  std::getline(axes, line);
  EXPECT_EQ(line, "timeSeries");
  // The month axis as dates: mid-January of the first year (15.5 days on)
  // to mid-December of the last.
  std::getline(axes, line);
  const MonthlyVariable& pet = named((*stations_)[0].monthly, "pet");
  const int lastYear = pet.firstYear + static_cast<int>(pet.values.size()) / 12 - 1;
  EXPECT_EQ(line, std::to_string(pet.firstYear) + "-01-16T12:00:00 " + std::to_string(lastYear) +
                      "-12-16T12:00:00");

  // Every daily value: ours as float, NaN where missing.
  const std::size_t days = static_cast<std::size_t>(last - first) + 1;
  for (int v = 0; v < kVariableCount; ++v) {
    const std::string name(kVariableName[static_cast<std::size_t>(v)]);
    const std::string bytes = testing::readFile(dir.path() / (name + ".bin"));
    ASSERT_EQ(bytes.size(), days * 2 * sizeof(float)) << name;
    std::size_t mismatches = 0;
    for (std::size_t s = 0; s < 2; ++s) {
      const StationSeries& station = (*stations_)[s];
      const auto offset = static_cast<std::size_t>(station.firstDay - first);
      for (std::size_t t = 0; t < days; ++t) {
        float got = 0;
        std::memcpy(&got, bytes.data() + (t * 2 + s) * sizeof(float), sizeof got);
        const std::vector<float>& ours = station.daily[static_cast<std::size_t>(v)];
        const float want = t >= offset && t - offset < ours.size() ? ours[t - offset] : kNaF;
        if (std::isnan(want) ? !std::isnan(got) : !sameBits(got, want)) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0u) << name;
  }
  // Annual indices and monthly drought values of station 1; station 2 has
  // none.
  const auto compare = [&](const auto& ours) {
    SCOPED_TRACE(ours.name);
    const std::string bytes = testing::readFile(dir.path() / (ours.name + ".bin"));
    ASSERT_EQ(bytes.size(), ours.values.size() * 2 * sizeof(float));
    for (std::size_t y = 0; y < ours.values.size(); ++y) {
      float got = 0, other = 0;
      std::memcpy(&got, bytes.data() + y * 2 * sizeof(float), sizeof got);
      std::memcpy(&other, bytes.data() + (y * 2 + 1) * sizeof(float), sizeof other);
      if (std::isnan(ours.values[y])) {
        EXPECT_TRUE(std::isnan(got)) << ours.name << " " << y;
      } else {
        EXPECT_TRUE(sameBits(got, static_cast<float>(ours.values[y]))) << ours.name << " " << y;
      }
      EXPECT_TRUE(std::isnan(other));
    }
  };
  for (const char* name : {"fd", "txx", "prcptot", "tmm", "gddgrown"})
    compare(named((*stations_)[0].yearly, name));
  for (const char* name : {"spi_3", "spei_12", "pet"})
    compare(named((*stations_)[0].monthly, name));
}

// CDO takes the file as it is, the yearly variables included: the yearly
// mean of tg is the mean of the daily values of every complete year.
TEST_F(NetcdfReadersTest, CdoYearlyMeanOfTgIsTheAnnualMean) {
  if (!commandWorks("cdo --version")) GTEST_SKIP() << "cdo missing";
  TempDir dir;
  const std::string path = written(dir, *stations_, false);
  const std::string out = (dir.path() / "yearmean.nc").string();
  const std::string command = "cdo -s yearmean -selname,tg '" + path + "' '" + out + "'";
  ASSERT_TRUE(commandWorks(command)) << commandOutput(command + " 2>&1");

  const std::int32_t first = std::min((*stations_)[0].firstDay, (*stations_)[1].firstDay);
  const int firstYear = analysis::civilDate(first).year;
  Nc nc(out);
  const std::vector<float> means = nc.floats("tg");
  const std::size_t years = means.size() / 2;
  int compared = 0;
  for (std::size_t s = 0; s < 2; ++s) {
    const analysis::DailySeries& series = (*series_)[s];
    const analysis::Completeness completeness(series);
    if (completeness.empty()) continue;
    for (int year = completeness.firstYear(); year <= completeness.lastYear(); ++year) {
      if (completeness.yearMissing(year, kTg) != 0) continue;
      double sum = 0;
      const int start = series.indexOf({year, 1, 1});
      for (int d = 0; d < analysis::daysInYear(year); ++d)
        sum += series.values[kTg][static_cast<std::size_t>(start + d)];
      const double mean = sum / analysis::daysInYear(year);
      const auto row = static_cast<std::size_t>(year - firstYear);
      ASSERT_LT(row, years);
      EXPECT_NEAR(means[row * 2 + s], mean, 1e-5) << "station " << s + 1 << " year " << year;
      ++compared;
    }
  }
  EXPECT_GT(compared, 10);
}

// CDO reads the root group alone, the daily variables, and so reads a file
// with the stations' positions and yearly and monthly variables in little
// memory. (Given year or month axes beside the positions, it takes them for
// vertical axes and keeps a record of every level of every variable for every
// day: gigabytes for two stations.)
TEST_F(NetcdfReadersTest, CdoReadsTheDailyVariablesOfAFileWithPositionsAndReportsInBoundedMemory) {
  if (!commandWorks("cdo --version")) GTEST_SKIP() << "cdo missing";
  TempDir dir;
  const std::string path = written(dir, *stations_, false);
  ASSERT_TRUE((*stations_)[0].latitude && !(*stations_)[0].yearly.empty() &&
              !(*stations_)[0].monthly.empty());
  // The elevation, a field of the stations, and the daily variables; no
  // yearly or monthly one.
  EXPECT_EQ(commandOutput("cdo -s showname '" + path + "' 2>/dev/null"), " alt tn tg tx pr\n");
  // Every daily record read and averaged, within 1.5 GB of address space.
  const std::string out = (dir.path() / "timmean.nc").string();
  const std::string command = "ulimit -v 1500000 && cdo -s timmean '" + path + "' '" + out + "'";
  ASSERT_TRUE(commandWorks(command)) << commandOutput(command + " 2>&1");
  EXPECT_EQ(Nc(out).floats("tg").size(), 2u);
}

// A netCDF-3 file has no groups: CDO keeps its monthly variables as fields of
// month by station (one time axis a file: the daily one), values and month
// axis as written. The positions are left out, as with them CDO needs
// gigabytes for such a file.
TEST_F(NetcdfReadersTest, CdoTakesTheMonthlyVariablesOfAClassicFileAsTheyAre) {
  if (!commandWorks("cdo --version")) GTEST_SKIP() << "cdo missing";
  std::vector<StationSeries> stations = *stations_;
  for (StationSeries& s : stations) s.latitude = s.longitude = s.altitude = std::nullopt;
  TempDir dir;
  const std::string path = written(dir, stations, true);
  const std::string out = (dir.path() / "spi.nc").string();
  const std::string command = "cdo -s selname,spi_3,pet '" + path + "' '" + out + "'";
  ASSERT_TRUE(commandWorks(command)) << commandOutput(command + " 2>&1");
  Nc nc(out);
  Nc ours(path);
  EXPECT_EQ(nc.doubles("month"), ours.doubles("month"));
  for (const char* name : {"spi_3", "pet"}) {
    EXPECT_EQ(nc.dims(name), (std::vector<std::string>{"month", "station"})) << name;
    const std::vector<float> got = nc.floats(name);
    const std::vector<float> want = ours.floats(name);
    ASSERT_EQ(got.size(), want.size()) << name;
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
      if (!sameBits(got[i], want[i])) ++mismatches;
    EXPECT_EQ(mismatches, 0u) << name;
  }
}

TEST_F(NetcdfReadersTest, NcdumpShowsTheConventions) {
  if (!commandWorks("command -v ncdump")) GTEST_SKIP() << "ncdump missing";
  TempDir dir;
  const std::string header = commandOutput("ncdump -h '" + written(dir, *stations_, false) + "'");
  for (const char* line :
       {"float tg(time, station) ;", "tg:cell_methods = \"time: mean\" ;", "tg:units = \"degC\" ;",
        "time:units = \"days since 1800-01-01\" ;", "time:calendar = \"proleptic_gregorian\" ;",
        "station_name:cf_role = \"timeseries_id\" ;", ":Conventions = \"CF-1.8\" ;",
        ":featureType = \"timeSeries\" ;", "group: yearly {", "float fd(year, station) ;",
        "group: monthly {", "float spi_3(month, station) ;", "month:bounds = \"month_bnds\" ;",
        "tg:_FillValue = 9.96921e+36f ;"}) {
    EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
  }
}

// meteotab-cli --netcdf: one file for the stations of the run that were
// imported, in their order, with the indices when they are asked for.
TEST(NetcdfCliTest, NetworkRunWritesOneFileOfItsImportedStations) {
  TempDir dir;
  testing::writeFile(dir.path() / "F20674V4.m02",
                     testing::readFile(testing::fixturePath("edge_gap.m02")));
  testing::writeFile(dir.path() / "F20891V4.m02",
                     testing::readFile(testing::fixturePath("1018935.m02")));
  testing::writeFile(dir.path() / "F21946V4.m02", "year month day\n");
  for (bool classic : {false, true}) {
    const std::string path = (dir.path() / "run.nc").string();
    std::vector<std::string> args{"meteotab-cli", "--folder", dir.folder(), "--station",
                                  "2,3,1",        "--report", "indices",    "--netcdf",
                                  path,           "--jobs",   "2"};
    if (classic) args.push_back("--netcdf-classic");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    std::ostringstream out, err;
    EXPECT_EQ(runCli(static_cast<int>(argv.size()), argv.data(), out, err, false).exitStatus,
              kExitFailure)
        << err.str();
    EXPECT_NE(err.str().find("2 done, 1 failed"), std::string::npos) << err.str();

    Nc nc(path);
    int format = 0;
    nc_inq_format(nc.id(), &format);
    EXPECT_EQ(format, classic ? NC_FORMAT_64BIT_OFFSET : NC_FORMAT_NETCDF4);
    ASSERT_EQ(nc.dim("station"), 2u);
    std::vector<int> numbers(2);
    nc_get_var_int(nc.id(), nc.var("station"), numbers.data());
    EXPECT_EQ(numbers, (std::vector<int>{2, 1}));
    EXPECT_EQ(nc.row("file_code", 0), "F20891V4");
    EXPECT_EQ(nc.groups(), std::vector<std::string>(classic ? 0 : 1, "yearly"));
    const Nc yearly(path, groupOf(classic, "yearly"));
    EXPECT_TRUE(yearly.has("fd") && yearly.has("prcptot"));
    // Station 2's daily tx, read back whole.
    const analysis::DailySeries series =
        analysis::buildDailySeries(testing::readObservationFixture("1018935.m02"));
    const std::vector<float> tx = nc.floats("tx");
    const std::vector<double> time = nc.doubles("time");
    const auto offset = static_cast<std::size_t>(series.firstDay - dayNumber({1800, 1, 1}) -
                                                 static_cast<std::int32_t>(time[0]));
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(series.dayCount()); ++i) {
      const double want = series.values[kTx][i];
      const float got = tx[(offset + i) * 2];
      if (std::isnan(want) ? !sameBits(got, NC_FILL_FLOAT)
                           : !sameBits(got, static_cast<float>(want)))
        ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
  }
  // The sector and drought reports add their variables, and only theirs.
  {
    const std::string path = (dir.path() / "reports.nc").string();
    std::vector<std::string> args{"meteotab-cli", "--folder",   dir.folder(), "--station",
                                  "2",            "--report",   "sector,drought", "--latitude",
                                  "72",           "--netcdf",   path};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    std::ostringstream out, err;
    EXPECT_EQ(runCli(static_cast<int>(argv.size()), argv.data(), out, err, false).exitStatus,
              kExitSuccess)
        << err.str();
    const Nc yearly(path, "yearly");
    const Nc monthly(path, "monthly");
    EXPECT_TRUE(yearly.has("tnlt2") && yearly.has("txbdtnbd") && monthly.has("pet") &&
                monthly.has("spi_12") && monthly.has("spei_3") && monthly.has("month"));
    EXPECT_FALSE(yearly.has("fd"));
    EXPECT_EQ(monthly.dims("spei_3"), (std::vector<std::string>{"month", "station"}));
  }
  // --netcdf-classic alone says what it lacks.
  std::vector<std::string> args{"meteotab-cli", "--folder", dir.folder(),
                                "--station",    "1",        "--netcdf-classic"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  std::ostringstream out, err;
  EXPECT_EQ(runCli(static_cast<int>(argv.size()), argv.data(), out, err, false).exitStatus,
            kExitUsage);
  EXPECT_NE(err.str().find("--netcdf-classic requires --netcdf"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace meteotab::netcdf
