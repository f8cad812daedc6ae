// meteotab-cli: argument parsing and output. Every rule of the import and the
// export lives in the core; this file only turns arguments into its inputs.
#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/csv.h"
#include "analysis/report.h"
#include "cli/ordered.h"
#include "convert/convert.h"
#include "export/export.h"
#include "observations/import.h"
#include "platform/error.h"
#include "stations/stations.h"
#include "version.h"

namespace meteotab {
namespace {

// The window's initial texts: the data-folder box and the year box.
constexpr std::string_view kDefaultFolder = "c:\\mdata\\";
constexpr std::string_view kDefaultYearText = "год";

constexpr std::string_view kUsage =
    "Usage: meteotab-cli [--folder TEXT] --station N|N,N,...|all\n"
    "                    [--type daily|monthly|yearly] [--vars LETTERS] [--year TEXT]\n"
    "                    [--report LIST|all] [--normals Y1-Y2,...] [--base Y1-Y2]\n"
    "                    [--qc-... VALUE] [--jobs N]\n"
    "                    [--plots] [--plot-format png|svg]\n"
    "       meteotab-cli --convert FROM_FOLDER [--folder TEXT]\n"
    "       meteotab-cli --list\n"
    "Run 'meteotab-cli --help' for more information.\n";

constexpr std::string_view kHelpFooter = R"(Stations:
  --station N       One station, 0 to 223 (0: none chosen, as in the window).
                    Prints the first year, the last year and the file code:
                      1967 1990 F20674V4
  --station 1,2,71  These stations, in this order.
  --station all     Every station whose observation file is in the folder.
  With more than one station each gets its own import (and export, with
  --type) and one line on standard output, its list text followed by ": " and
  its result or its error:
      2     Хатанга: 1967 1990 F20891V4
      3     Чокурдах: Invalid numeric input.
  A station without an observation file is left out silently with "all"; a
  station named in a list fails with "File not found.". A summary closes the
  run on standard error:
      2 done, 1 failed, 220 without a file
  --jobs N runs up to N stations at once (default: the number of processors,
  at most 64; --jobs 1 runs them one after the other). The lines, the summary
  and every file are the same whatever N is.

Conversion:
  --convert FROM_FOLDER  Converts the station files of the archive's current
                    release in FROM_FOLDER, one a station named by its WMO
                    index ("20674.dat", values in degrees and millimetres with
                    one decimal), into observation files in the data folder:
                    folder text + file code + ".m02", values in tenths.
  One line per file on standard output, its list text followed by ": " and
  its record count or its error (naming the line that does not fit); a file
  whose index is no station's fails. The summary closes the run as above:
      1     Oстров Диксон: 44195 records
      2     Хатанга: Line 17: 13 fields instead of 14.
      99999.dat: No station has the WMO index 99999.
      1 done, 2 failed, 221 without a file

Files: the observation file is the folder text + file code + ".m02". The
  tables go to folder text + file code + "_" + year + letters + ".day" (daily),
  + "_o.mon", "_n.mon", ... one per variable (monthly), + letters + ".yar"
  (yearly). The folder text is a plain prefix: end it with "/".

Reports: --report writes, after the import (and the export), one CSV file
  per report to folder text + file code + "_" + name + ".csv": missing
  (completeness), qc (quality control findings), normals, anomalies. With
  more than one station each report also goes to folder text + "network_" +
  name + ".csv", every row led by the station's number and file code. The
  station's line gains a short summary, and a report that cannot be computed
  gives its reason instead of a file:
      1967 1990 F20674V4; missing 0.8%, qc 3
      1995 2020 F20674V4; missing 0.8%; anomalies: the base period 1961-1990
      lies outside the series (1995-2020)

Plots: --plots writes, after the reports, the plots of the station's daily
  series and of the chosen reports (one per variable for missing, normals and
  anomalies, one per annual index for indices and trends, and qc) to folder
  text + file code + "_" + plot name + ".png", or ".svg" with
  --plot-format svg. They are drawn by meteotab-plots, run in its place with
  the same arguments from the folder of this program. The station's line
  gains the number of plots:
      1967 1990 F20674V4; missing 0.8%, qc 3, plots 6

Exit status: 0 on success; 1 when an import, an export or a conversion
  failed (its message on standard error; with several stations or files, when
  any of them failed); 2 on a usage error.)";

constexpr std::array<std::pair<std::string_view, DataType>, 3> kDataTypeNames{{
    {"daily", kDaily},
    {"monthly", kMonthly},
    {"yearly", kYearly},
}};

// The stations a run covers: one chosen station (0..223), or several list
// numbers (1..223) each run on its own.
struct Selection {
  bool all = false;   // every station, those without a file left out
  bool many = false;  // `numbers` holds a list; otherwise numbers[0] alone
  std::vector<int> numbers;
};

// A decimal number of digits only, or nothing.
std::optional<int> parseNumber(std::string_view text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text[0] == '-') return std::nullopt;
  return value;
}

std::optional<Selection> parseSelection(std::string_view text) {
  Selection selection;
  if (text == "all") {
    selection.all = selection.many = true;
    for (int n = 1; n <= kStationCount; ++n) selection.numbers.push_back(n);
    return selection;
  }
  selection.many = text.find(',') != std::string_view::npos;
  const int lowest = selection.many ? 1 : 0;  // 0 has no list text to print
  while (true) {
    std::size_t comma = text.find(',');
    std::optional<int> n = parseNumber(text.substr(0, comma));
    if (!n || *n < lowest || *n > kStationCount) return std::nullopt;
    selection.numbers.push_back(*n);
    if (comma == std::string_view::npos) return selection;
    text.remove_prefix(comma + 1);
  }
}

// A year of 1 to 9999 in digits, or nothing.
std::optional<int> parseYear(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text[0] == '-' || value < 1)
    return std::nullopt;
  return value;
}

// "1961-1990": the first year not after the last.
std::optional<analysis::YearPeriod> parsePeriod(std::string_view text) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::optional<int> first = parseYear(text.substr(0, dash));
  std::optional<int> last = parseYear(text.substr(dash + 1));
  if (!first || !last || *first > *last) return std::nullopt;
  return analysis::YearPeriod{*first, *last};
}

std::optional<std::vector<analysis::YearPeriod>> parsePeriods(std::string_view text) {
  std::vector<analysis::YearPeriod> periods;
  while (true) {
    const std::size_t comma = text.find(',');
    std::optional<analysis::YearPeriod> period = parsePeriod(text.substr(0, comma));
    if (!period) return std::nullopt;
    periods.push_back(*period);
    if (comma == std::string_view::npos) return periods;
    text.remove_prefix(comma + 1);
  }
}

// Report names separated by commas, or "all"; the reports in their own order.
std::optional<std::vector<const analysis::ReportKind*>> parseReports(std::string_view text) {
  std::vector<bool> chosen(analysis::reportKinds().size(), text == "all");
  while (text != "all") {
    const std::size_t comma = text.find(',');
    const analysis::ReportKind* kind = analysis::findReport(text.substr(0, comma));
    if (kind == nullptr) return std::nullopt;
    chosen[static_cast<std::size_t>(kind - analysis::reportKinds().data())] = true;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  std::vector<const analysis::ReportKind*> kinds;
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    if (chosen[k]) kinds.push_back(&analysis::reportKinds()[k]);
  }
  return kinds;
}

std::string reportNames() {
  std::string names;
  for (const analysis::ReportKind& kind : analysis::reportKinds()) {
    names += kind.name;
    names += ", ";
  }
  return names + "or all";
}

// A positive, finite number in decimal notation.
std::optional<double> parsePositive(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                   std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value) || !(value > 0))
    return std::nullopt;
  return value;
}

// The whole text of a file.
std::string readWholeFile(FileSystem& fs, const std::string& name) {
  const std::unique_ptr<InputFile> file = fs.openRead(name);
  std::string text;
  char buffer[65536];
  while (const std::size_t n = file->read(buffer, sizeof buffer)) text.append(buffer, n);
  file->close();
  return text;
}

// A finite number in decimal notation, of either sign.
std::optional<double> parseTemperature(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                   std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The sector indices' settings given as options: base temperatures (°C) or
// numbers of days between `least` and `most`.
struct SectorOption {
  std::string_view name;
  std::string_view help;
  double analysis::SectorOptions::*temperature;  // nullptr: a number of days
  int analysis::SectorOptions::*days;
  int least, most;
};

constexpr std::array<SectorOption, 6> kSectorOptions = {{
    {"--hdd-base", "Base temperature of hddheatn in °C (default 18)", &analysis::SectorOptions::hddBase, nullptr,
     0, 0},
    {"--cdd-base", "Base temperature of cddcoldn in °C (default 18)", &analysis::SectorOptions::cddBase, nullptr,
     0, 0},
    {"--gdd-base", "Base temperature of gddgrown in °C (default 10)", &analysis::SectorOptions::gddBase, nullptr,
     0, 0},
    {"--rxdday-d", "Days of the rxdday total, 1 to 366 (default 7)", nullptr,
     &analysis::SectorOptions::rxddayDays, 1, 366},
    {"--spell-d", "Shortest spell of wsdid and csdid in days, 1 to 366\n(default 5)", nullptr,
     &analysis::SectorOptions::spellDays, 1, 366},
    {"--dual-d", "Days of a txdtnd or txbdtnbd event, 2 to 10 (default 5)", nullptr,
     &analysis::SectorOptions::dualDays, 2, 10},
}};

bool sectorOptionValid(const SectorOption& o, std::string_view text) {
  if (o.temperature != nullptr) return parseTemperature(text).has_value();
  const std::optional<int> n = parseNumber(text);
  return n && *n >= o.least && *n <= o.most;
}

// The quality control's thresholds given as options, with their defaults.
struct QcOption {
  std::string_view name;
  std::string_view typeName;
  std::string_view help;
  double analysis::QcThresholds::*member;  // nullptr: the flatline length
};

constexpr std::array<QcOption, 6> kQcOptions{{
    {"--qc-pr-large", "MM", "QC: pr above this is pr_large (default 200)",
     &analysis::QcThresholds::prLarge},
    {"--qc-t-bound", "C", "QC: |tn|, |tg|, |tx| above this is t_bounds\n(default 70)",
     &analysis::QcThresholds::tBound},
    {"--qc-jump", "C", "QC: a day-to-day change of tn or tx of at\nleast this is a jump (default 20)",
     &analysis::QcThresholds::jump},
    {"--qc-flatline", "DAYS", "QC: this many equal tn or tx values in a row\nor more is a flatline (default 6, at least 2)",
     nullptr},
    {"--qc-outlier-t", "IQR", "QC: tn, tx, dtr beyond the hinges by this many\ninterquartile ranges is an outlier (default 3)",
     &analysis::QcThresholds::outlierT},
    {"--qc-outlier-pr", "IQR", "QC: non-zero pr above the upper hinge by this\nmany interquartile ranges is an outlier (default 5)",
     &analysis::QcThresholds::outlierPr},
}};

std::optional<int> parseFlatline(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 2)
    return std::nullopt;
  return value;
}

struct Options {
  std::string folder{kDefaultFolder};
  std::string stationText;
  std::string typeText;  // empty: import only
  std::string vars;
  std::string yearText{kDefaultYearText};
  std::string convertFrom;
  bool list = false;
  std::string reportText;  // empty: no report
  std::string normalsText;
  std::string baseText;
  std::array<std::string, kQcOptions.size()> qcTexts;
  std::string rnnmmText;
  std::array<std::string, kSectorOptions.size()> sectorTexts;
  std::string thresholdsPath;  // empty: the thresholds of the base period
  std::string jobsText;  // empty: the number of processors
  bool plots = false;
  std::string plotFormat{"png"};
  // Filled from the texts above once they are checked.
  std::vector<const analysis::ReportKind*> reports;
  analysis::ReportOptions reportOptions;
  std::size_t jobs = 1;
  const PlotWriter* plotWriter = nullptr;  // set when --plots is given
};

// The most stations a run works on at once: the record tables of 64 stations
// take about 360 MB.
constexpr int kMaxJobs = 64;

// A number of workers, 1 to kMaxJobs, or nothing.
std::optional<int> parseJobs(std::string_view text) {
  std::optional<int> jobs = parseNumber(text);
  if (!jobs || *jobs < 1 || *jobs > kMaxJobs) return std::nullopt;
  return jobs;
}

// The workers of a run when --jobs is not given: one per processor.
std::size_t defaultJobs() {
  const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(processors, 1, kMaxJobs);
}

// The texts of the options, checked by the parser, into their values.
void readOptionValues(Options& options) {
  options.jobs = options.jobsText.empty() ? defaultJobs()
                                          : static_cast<std::size_t>(*parseJobs(options.jobsText));
  if (!options.reportText.empty()) options.reports = *parseReports(options.reportText);
  if (!options.normalsText.empty()) options.reportOptions.normals = *parsePeriods(options.normalsText);
  if (!options.baseText.empty()) options.reportOptions.base = *parsePeriod(options.baseText);
  if (!options.rnnmmText.empty()) options.reportOptions.rnnmm = *parsePositive(options.rnnmmText);
  for (std::size_t i = 0; i < kSectorOptions.size(); ++i) {
    const std::string& text = options.sectorTexts[i];
    if (text.empty()) continue;
    const SectorOption& o = kSectorOptions[i];
    if (o.temperature != nullptr) {
      options.reportOptions.sector.*o.temperature = *parseTemperature(text);
    } else {
      options.reportOptions.sector.*o.days = *parseNumber(text);
    }
  }
  for (std::size_t i = 0; i < kQcOptions.size(); ++i) {
    const std::string& text = options.qcTexts[i];
    if (text.empty()) continue;
    if (kQcOptions[i].member == nullptr) {
      options.reportOptions.qc.flatline = *parseFlatline(text);
    } else {
      options.reportOptions.qc.*kQcOptions[i].member = *parsePositive(text);
    }
  }
}

// A message as one line of text that a terminal shows as it is: control
// characters (C0, DEL, and C1 in UTF-8) are written as escapes, "\n", "\r",
// "\t" or "\x1b"; every other byte is kept.
std::string escapedLine(std::string_view message) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line;
  line.reserve(message.size());
  auto escape = [&line](unsigned char c) {
    line += "\\x";
    line += kHex[c >> 4];
    line += kHex[c & 15];
  };
  for (std::size_t i = 0; i < message.size(); ++i) {
    const auto c = static_cast<unsigned char>(message[i]);
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      escape(c);
    } else if (c == 0xC2 && i + 1 < message.size() &&
               static_cast<unsigned char>(message[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(message[i + 1]) <= 0x9F) {
      escape(c);  // U+0080 to U+009F, such as the one-character CSI
      escape(static_cast<unsigned char>(message[++i]));
    } else {
      line += static_cast<char>(c);
    }
  }
  return line;
}

// The text of a failure as the CLI prints it: the error box's text on one line.
std::string failureText(std::string_view message) { return escapedLine(boxText(message)); }

// The text of the exception in flight, whatever its type.
std::string currentFailureText() {
  try {
    return failureText(currentError().what());
  } catch (const std::exception& e) {  // neither Error nor std::bad_alloc: a fault of the program
    return failureText(e.what());
  } catch (...) {
    return failureText("Unknown error");
  }
}

// The reports of one imported station, written beside its tables: their
// summary, their errors and the station's text of each network file.
struct ReportOutcome {
  std::string summary;
  std::vector<std::string> errors;  // "normals: ...", or a file's error box text
  // One text per network file, in the files' order, each with its header line;
  // empty where the report failed. No text at all when the station's own files
  // could not be written.
  std::vector<std::string> networkCsv;
};

ReportOutcome runReports(const Options& options, const ObservationData& data, FileSystem& fs) {
  ReportOutcome outcome;
  analysis::StationReports reports =
      analysis::runReports(data, options.reports, options.reportOptions);
  outcome.summary = std::move(reports.summary);
  outcome.errors = std::move(reports.errors);
  try {
    analysis::writeReports(fs, options.folder, data.fileCode, options.reports, reports);
  } catch (const Error& e) {
    outcome.errors.push_back(failureText(e.what()));
    return outcome;
  }
  for (std::size_t k = 0; k < options.reports.size(); ++k) {
    std::vector<std::string>& csv = reports.results[k].csv;
    csv.resize(options.reports[k]->files.size());
    for (std::string& text : csv) outcome.networkCsv.push_back(std::move(text));
  }
  return outcome;
}

// Draws the station's plots when --plots asks for them: their number joins
// the summary, a failure the errors.
void runPlots(const Options& options, const ObservationData& data, ReportOutcome& outcome) {
  if (!options.plots) return;
  try {
    const PlotRequest request{options.folder, options.reports, options.reportOptions,
                              options.plotFormat == "svg"};
    const int count = (*options.plotWriter)(data, request);
    if (!outcome.summary.empty()) outcome.summary += ", ";
    outcome.summary += "plots " + std::to_string(count);
  } catch (...) {
    outcome.errors.push_back(currentFailureText());
  }
}

using NetworkFiles = std::vector<std::unique_ptr<analysis::NetworkCsv>>;

// The network files of the chosen reports, one per report file, in order.
NetworkFiles openNetworkFiles(const Options& options, FileSystem& fs) {
  NetworkFiles files;
  for (const analysis::ReportKind* kind : options.reports) {
    for (const analysis::ReportFileKind& file : kind->files) {
      files.push_back(std::make_unique<analysis::NetworkCsv>(
          fs, options.folder + "network_" + std::string(file.name) + ".csv",
          file.header));
    }
  }
  return files;
}

ExportRequest exportRequest(const Options& options) {
  ExportRequest request;
  for (std::size_t v = 0; v < kFlagLetter.size(); ++v) {
    if (options.vars.find(kFlagLetter[v]) != std::string::npos) request.flags[v] = 1;
  }
  for (auto [name, type] : kDataTypeNames) {
    if (options.typeText == name) request.dataType = type;
  }
  request.yearText = options.yearText;
  request.folder = options.folder;
  return request;
}

std::string importLine(const ImportResult& result) {
  return result.firstYear + ' ' + result.lastYear + ' ' + result.fileCode;
}

int runOne(const Options& options, int station, std::ostream& out, std::ostream& err,
           FileSystem& fs) {
  ObservationData data;
  std::string line;
  const bool summary = !options.reports.empty() || options.plots;
  try {
    line = importLine(importObservations(data, station, options.folder, fs));
    // Flushed: it comes before any error line. With reports or plots it
    // waits for their summary.
    if (!summary) out << line << std::endl;
    if (!options.typeText.empty()) exportTables(data, exportRequest(options), fs);
  } catch (...) {
    if (summary && !line.empty()) out << line << std::endl;
    err << currentFailureText() << '\n';
    return kExitFailure;
  }
  if (!summary) return kExitSuccess;
  ReportOutcome outcome;
  if (!options.reports.empty()) {
    try {
      outcome = runReports(options, data, fs);
    } catch (...) {
      outcome.errors.push_back(currentFailureText());
    }
  }
  runPlots(options, data, outcome);
  if (!outcome.summary.empty()) line += "; " + outcome.summary;
  out << line << std::endl;
  for (const std::string& error : outcome.errors) err << error << '\n';
  return outcome.errors.empty() ? kExitSuccess : kExitFailure;
}

// The progress line of a run over several stations, kept on `err`: the step,
// shown before it starts, and its clearing before the step's result is printed.
constexpr std::string_view kClearLine = "\r\x1b[K";

void showStep(std::ostream& err, std::size_t step, std::size_t total, std::string_view what) {
  err << kClearLine << '[' << step << '/' << total << "] " << what << std::flush;
}

// One line per station file on `out`, the summary on `err`.
int runConvert(const Options& options, std::ostream& out, std::ostream& err, bool showProgress,
               FileSystem& fs) {
  std::vector<StationFile> files;
  try {
    files = findStationFiles(options.convertFrom);
  } catch (...) {
    err << currentFailureText() << '\n';
    return kExitFailure;
  }
  const std::size_t total = files.size();
  int done = 0;
  int failed = 0;
  int withFile = 0;
  for (std::size_t i = 0; i < total; ++i) {
    const StationFile& file = files[i];
    const std::string name = file.station > 0 ? listText(file.station) : file.index + ".dat";
    if (showProgress) showStep(err, i + 1, total, name);
    if (file.station > 0) ++withFile;
    std::string line = name + ": ";
    // Whatever a file throws ends that file alone.
    try {
      line += std::to_string(convertStationFile(file, options.folder, fs)) + " records";
      ++done;
    } catch (...) {
      line += currentFailureText();
      ++failed;
    }
    if (showProgress) err << kClearLine << std::flush;
    out << line << std::endl;
  }
  err << done << " done, " << failed << " failed, " << kStationCount - withFile
      << " without a file\n";
  return failed > 0 ? kExitFailure : kExitSuccess;
}

// What a run over several stations has to print for one station.
struct StationOutcome {
  enum class Status { Done, Failed, WithoutFile };
  Status status = Status::Done;
  std::string line;      // list text, ": ", the result or the error; empty without a file
  std::string fileCode;  // of an imported station
  std::vector<std::string> networkCsv;  // as in ReportOutcome
};

// Imports one station of a run over several stations, exports its tables and
// writes its reports. Its network texts are kept for the caller, who appends
// them in station order. Whatever a station throws ends that station alone.
StationOutcome runStation(const Options& options, int station, bool all, FileSystem& fs) {
  using Status = StationOutcome::Status;
  const std::string prefix = listText(station) + ": ";
  StationOutcome outcome;
  // Each station starts from an empty record table, so that its tables do not
  // depend on the stations before it (the first year of a one-record file
  // comes from a row the import does not fill).
  ObservationData data;
  bool imported = false;
  try {
    outcome.line = prefix + importLine(importObservations(data, station, options.folder, fs));
    outcome.fileCode = data.fileCode;
    imported = true;
    if (!options.typeText.empty()) exportTables(data, exportRequest(options), fs);
    if (!options.reports.empty() || options.plots) {
      ReportOutcome reports;
      if (!options.reports.empty()) reports = runReports(options, data, fs);
      runPlots(options, data, reports);
      if (!reports.summary.empty()) outcome.line += "; " + reports.summary;
      for (const std::string& error : reports.errors) outcome.line += "; " + error;
      if (!reports.errors.empty()) outcome.status = Status::Failed;
      outcome.networkCsv = std::move(reports.networkCsv);
    }
  } catch (const Error& e) {
    if (all && !imported && e.kind() == ErrorKind::FileNotFound) return {Status::WithoutFile, {}, {}, {}};
    outcome = {Status::Failed, prefix + failureText(e.what()), {}, {}};
  } catch (...) {
    outcome = {Status::Failed, prefix + currentFailureText(), {}, {}};
  }
  return outcome;
}

// The counts of a run over several stations, for its summary.
struct RunCounts {
  int done = 0;
  int failed = 0;
  int withoutFile = 0;
};

// Appends a station's texts to the network files, in order. The first file
// that fails ends the appending and fails the station with its error.
void appendToNetwork(NetworkFiles& network, int station, StationOutcome& outcome) {
  try {
    for (std::size_t file = 0; file < outcome.networkCsv.size(); ++file) {
      if (!outcome.networkCsv[file].empty())
        network[file]->append(station, outcome.fileCode, outcome.networkCsv[file]);
    }
  } catch (const Error& e) {
    outcome.line += "; " + failureText(e.what());
    outcome.status = StationOutcome::Status::Failed;
  } catch (...) {
    outcome.line = listText(station) + ": " + currentFailureText();
    outcome.status = StationOutcome::Status::Failed;
  }
}

// Prints a station's line (a station without a file has none) after adding its
// texts to the network files, and counts it.
void finishStation(StationOutcome& outcome, int station, NetworkFiles& network, RunCounts& counts,
                   std::ostream& out, std::ostream& err, bool showProgress) {
  if (outcome.status == StationOutcome::Status::WithoutFile) {
    ++counts.withoutFile;
    return;
  }
  appendToNetwork(network, station, outcome);
  if (outcome.status == StationOutcome::Status::Done) {
    ++counts.done;
  } else {
    ++counts.failed;
  }
  if (showProgress) err << kClearLine << std::flush;
  out << outcome.line << std::endl;
}

// One line per station on `out`, the summary on `err`.
int runMany(const Options& options, const Selection& selection, std::ostream& out,
            std::ostream& err, bool showProgress, FileSystem& fs) {
  NetworkFiles network;
  if (!options.reports.empty()) {
    try {
      network = openNetworkFiles(options, fs);
    } catch (const Error& e) {
      err << failureText(e.what()) << '\n';
      return kExitFailure;
    }
  }
  RunCounts counts;
  const std::size_t total = selection.numbers.size();
  const std::size_t workers = std::min(options.jobs, total);
  // A few results per worker ahead of the printer even out stations of
  // different sizes; more would only hold memory.
  runOrdered<StationOutcome>(
      total, workers, 4 * workers,
      [&](std::size_t i) { return runStation(options, selection.numbers[i], selection.all, fs); },
      [&](std::size_t i) {
        if (showProgress) showStep(err, i + 1, total, listText(selection.numbers[i]));
      },
      [&](std::size_t i, StationOutcome& outcome) {
        finishStation(outcome, selection.numbers[i], network, counts, out, err, showProgress);
      });
  if (showProgress) err << kClearLine;
  bool networkFailed = false;
  try {
    // Flushed together, the folder once, as a station's own files are.
    FileBatch files(fs);
    for (auto& file : network) file->finish(files);
    files.commit();
  } catch (const Error& e) {
    err << failureText(e.what()) << '\n';
    networkFailed = true;
  }
  err << counts.done << " done, " << counts.failed << " failed, " << counts.withoutFile
      << " without a file\n";
  return counts.failed > 0 || networkFailed ? kExitFailure : kExitSuccess;
}

int usageError(std::ostream& err, std::string_view what) {
  err << "meteotab-cli: " << escapedLine(what) << '\n' << kUsage;
  return kExitUsage;
}

// The options that decide which command runs.
struct CommandOptions {
  CLI::Option* folder = nullptr;
  CLI::Option* station = nullptr;
  CLI::Option* convert = nullptr;
};

// The folder, the stations and the tables: --folder, --station, --type,
// --vars, --year.
void addTableOptions(CLI::App& app, Options& options, CommandOptions& command) {
  command.folder = app.add_option("--folder", options.folder,
                 "Data folder text, the prefix of every file name\n(default c:\\mdata\\)")
      ->type_name("TEXT");
  command.station =
      app.add_option("--station", options.stationText,
                     "Chosen station 0-223, a list of 1-223 or all")
          ->type_name("N|N,N,...|all")
          ->check([](const std::string& text) {
            if (parseSelection(text)) return std::string();
            return "expected 0 to 223, a list such as 1,2,71 of 1 to 223, or all; got '" + text +
                   "'";
          });
  app.add_option("--type", options.typeText, "After the import, export this table")
      ->type_name("daily|monthly|yearly")
      ->check([](const std::string& text) {
        for (auto [name, type] : kDataTypeNames) {
          if (text == name) return std::string();
        }
        return "expected daily, monthly or yearly; got '" + text + "'";
      });
  app.add_option("--vars", options.vars,
                 "Variables to export, in any order: o precipitation,\n"
                 "n minimum, s mean, x maximum temperature\n(default none)")
      ->type_name("LETTERS")
      ->check([](const std::string& text) {
        for (char c : text) {
          if (std::find(kFlagLetter.begin(), kFlagLetter.end(), c) == kFlagLetter.end()) {
            return "expected letters from o, n, s, x; got '" + text + "'";
          }
        }
        return std::string();
      });
  app.add_option("--year", options.yearText, "Year text of the daily table (default год)")
      ->type_name("TEXT");
}

// The analysis: --report, --normals, --base, --rnnmm and the QC thresholds.
void addReportOptions(CLI::App& app, Options& options) {
  app.add_option("--report", options.reportText,
                 "After the import (and the export), write these\nreports: " + reportNames())
      ->type_name("LIST|all")
      ->check([](const std::string& text) {
        if (parseReports(text)) return std::string();
        return "expected report names from " + reportNames() + "; got '" + text + "'";
      });
  app.add_option("--normals", options.normalsText,
                 "Periods of the normals\n(default 1961-1990,1991-2020)")
      ->type_name("Y1-Y2[,Y1-Y2...]")
      ->check([](const std::string& text) {
        if (parsePeriods(text)) return std::string();
        return "expected periods such as 1961-1990,1991-2020 of years 1 to 9999; got '" + text +
               "'";
      });
  app.add_option("--base", options.baseText,
                 "Reference period of the anomalies (default 1961-1990)")
      ->type_name("Y1-Y2")
      ->check([](const std::string& text) {
        if (parsePeriod(text)) return std::string();
        return "expected a period such as 1961-1990 of years 1 to 9999; got '" + text + "'";
      });
  app.add_option("--rnnmm", options.rnnmmText,
                 "Threshold of the rnnmm index in mm (default 25)")
      ->type_name("MM")
      ->check([](const std::string& text) {
        if (parsePositive(text)) return std::string();
        return "expected a positive number; got '" + text + "'";
      });
  app.add_option("--thresholds", options.thresholdsPath,
                 "Compute every percentile index against this thresholds\nfile (a _thresholds.csv of the "
                 "sector report)\ninstead of the base period's")
      ->type_name("FILE");
  for (std::size_t i = 0; i < kSectorOptions.size(); ++i) {
    const SectorOption& o = kSectorOptions[i];
    app.add_option(std::string(o.name), options.sectorTexts[i], std::string(o.help))
        ->type_name(o.temperature != nullptr ? "DEGC" : "DAYS")
        ->check([&o](const std::string& text) {
          if (sectorOptionValid(o, text)) return std::string();
          const std::string expected = o.temperature != nullptr
                                           ? std::string("a number")
                                           : "a whole number from " + std::to_string(o.least) + " to " +
                                                 std::to_string(o.most);
          return "expected " + expected + "; got '" + text + "'";
        });
  }
  for (std::size_t i = 0; i < kQcOptions.size(); ++i) {
    const QcOption& qc = kQcOptions[i];
    app.add_option(std::string(qc.name), options.qcTexts[i], std::string(qc.help))
        ->type_name(std::string(qc.typeName))
        ->check([&qc](const std::string& text) {
          if (qc.member == nullptr ? parseFlatline(text).has_value() : parsePositive(text).has_value())
            return std::string();
          return std::string(qc.member == nullptr ? "expected a whole number of at least 2"
                                                  : "expected a positive number") +
                 "; got '" + text + "'";
        });
  }
}

// Registers every option of the program on `app`, in the order --help lists
// them, each checked as it is read into `options`.
CommandOptions addOptions(CLI::App& app, Options& options) {
  CommandOptions command;
  addTableOptions(app, options, command);
  addReportOptions(app, options);
  app.add_option("--jobs", options.jobsText,
                 "Stations worked on at once in a run over several\nstations, 1 to 64 (default the number of processors)")
      ->type_name("N")
      ->check([](const std::string& text) {
        if (parseJobs(text)) return std::string();
        return "expected a whole number from 1 to " + std::to_string(kMaxJobs) + "; got '" + text + "'";
      });
  CLI::Option* plots = app.add_flag(
      "--plots", options.plots,
      "After the reports, draw the plots of the daily series\nand of the chosen reports into files");
  app.add_option("--plot-format", options.plotFormat, "Format of the plots (default png)")
      ->type_name("png|svg")
      ->needs(plots)
      ->check([](const std::string& text) {
        if (text == "png" || text == "svg") return std::string();
        return "expected png or svg; got '" + text + "'";
      });
  app.add_flag(
      "--list", options.list, "Print the 223 list texts of the stations, each\nfollowed by a tab and its WMO index");
  command.convert = app.add_option("--convert", options.convertFrom,
                 "Convert the archive's current station files in\nFROM_FOLDER into observation files in the\ndata folder")
      ->type_name("FROM_FOLDER");
  app.set_version_flag("--version", std::string("meteotab-cli ") + kVersion,
                       "Print the version and exit");
  return command;
}

// Parses the arguments into the options registered on `app`. Returns the exit
// code when the run ends here: after the help or the version, or on a usage
// error.
std::optional<int> parseArguments(CLI::App& app, int argc, char** argv, std::ostream& out,
                                  std::ostream& err) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kExitSuccess;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << '\n';
    return kExitSuccess;
  } catch (const CLI::ParseError& e) {
    return usageError(err, e.what());
  }
  return std::nullopt;
}

// The command the parsed options name: a conversion, the station list, or
// the run of one or several stations. May throw std::bad_alloc.
int runCommand(const CLI::App& app, const CommandOptions& command, const Options& options,
               std::ostream& out, std::ostream& err, bool showProgress, FileSystem& fs) {
  if (command.convert->count() > 0) {
    // The conversion takes the data folder and nothing else.
    for (const CLI::Option* other : app.get_options()) {
      if (other != command.convert && other != command.folder && other->count() > 0)
        return usageError(err, "--convert takes no " + other->get_name());
    }
    return runConvert(options, out, err, showProgress, fs);
  }
  if (options.list) {
    if (command.station->count() > 0) return usageError(err, "--list takes no --station");
    for (int n = 1; n <= kStationCount; ++n) out << listText(n) << '\t' << wmoIndex(n) << '\n';
    return kExitSuccess;
  }
  if (command.station->count() == 0) return usageError(err, "--station is required");
  if (options.plots && options.plotWriter == nullptr) return kExitRunPlots;
  const Selection selection = *parseSelection(options.stationText);
  if (!selection.many) return runOne(options, selection.numbers[0], out, err, fs);
  return runMany(options, selection, out, err, showProgress, fs);
}

}  // namespace

int runCli(int argc, char** argv, std::ostream& out, std::ostream& err, bool showProgress,
           FileSystem& fs, const PlotWriter& plots) {
  Options options;
  CLI::App app(
      "Imports a station's observation file and exports its tables as the import and\n"
      "export buttons of the meteotab window do, writing the same files.",
      "meteotab-cli");
  app.footer(std::string(kHelpFooter));
  app.get_formatter()->column_width(24);
  const CommandOptions command = addOptions(app, options);
  if (std::optional<int> code = parseArguments(app, argc, argv, out, err)) return *code;
  readOptionValues(options);
  if (!options.thresholdsPath.empty()) {
    try {
      options.reportOptions.thresholds = std::make_shared<const analysis::CalendarThresholdTable>(
          analysis::parseThresholdsCsv(readWholeFile(fs, options.thresholdsPath)));
    } catch (const Error& e) {
      err << "meteotab-cli: --thresholds " << options.thresholdsPath << ": " << e.what() << '\n';
      return kExitFailure;
    }
  }
  if (plots) options.plotWriter = &plots;
  try {
    return runCommand(app, command, options, out, err, showProgress, fs);
  } catch (...) {
    // The core reports its failures as Error; this is what is left (out of memory).
    err << currentFailureText() << '\n';
    return kExitFailure;
  }
}

}  // namespace meteotab
