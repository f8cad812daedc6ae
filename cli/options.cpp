// SPDX-License-Identifier: GPL-3.0-or-later
// The options of meteotab-cli: each registered once with its help and a check
// that parses its text straight into Options, and the help's reference
// paragraphs made from the tables of reports and exit statuses.
#include "cli/options.h"

#include <CLI/CLI.hpp>
#ifndef _WIN32
#include <unistd.h>
#endif
#include <algorithm>
#include <cstdint>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>

#include "analysis/drought.h"
#include "cli/netcdf_output.h"
#include "cli/output.h"
#include "stations/stations.h"
#include "version.h"

namespace meteotab {
namespace {

// The window's initial texts: the data-folder box and the year box.
constexpr std::string_view kDefaultFolder = "c:\\mdata\\";
// The year box's initial text, kept as the year text of monthly and yearly exports; finish refuses
// --type daily without --year, so no daily table is named by it.
constexpr std::string_view kDefaultYearText = "год";

// Listed in the help's exit-status paragraph and given out by exitStatuses(); each meaning is
// wrapped under its code by helpFooter.
constexpr std::array<ExitStatus, 3> kExitStatuses{{
    {kExitSuccess, "success"},
    {kExitFailure,
     "an import, an export, a conversion, a report or a plot failed, or a network file could not be "
     "written (the message on standard error; with several stations or files, when any of them failed)"},
    {kExitUsage, "a usage error"},
}};

// Printed after the message of every usage error by usageError, on the error stream.
constexpr std::string_view kUsage =
    "Usage: meteotab-cli [--folder TEXT] --station N|N,N,...|all\n"
    "                    [--type daily|monthly|yearly] [--vars LETTERS] [--year TEXT]\n"
    "                    [--report LIST|all] [--normals Y1-Y2,...] [--base Y1-Y2]\n"
    "                    [--qc-... VALUE] [--latitude DEG] [--pet METHOD] [--scale N]\n"
    "                    [--jobs N]\n"
    "                    [--plots] [--plot-format png|svg] [--plot-language ru|en]\n"
    "                    [--plot-smooth] [--map-value NAME]\n"
    "                    [--metadata FOLDER] [--netcdf FILE] [--netcdf-classic]\n"
    "       meteotab-cli --convert FROM_FOLDER --folder TEXT\n"
    "       meteotab-cli --list [--folder TEXT] [--metadata FOLDER]\n"
    "Run 'meteotab-cli --help' for more information.\n";

// The first paragraphs of the help's footer, copied as they stand; helpFooter puts the generated
// report list after them.
constexpr std::string_view kStationsHelp = R"(Stations:
  --station N       One station, 0 to 223 (0: none chosen, as in the window).
                    Prints the first year, the last year and the file code:
                      1967 1990 F20674V4
  --station 1,2,71  These stations, in this order.
  --station all     Every station whose observation file is in the folder.
  With more than one station each gets its own import (and export, with
  --type) and one line on standard output, its list text followed by ": " and
  its result or its error:
      2     Хатанга: 1967 1990 F20891V4
      3     Чокурдах: import: data/F21946V4.m02, line 1, field 1: 'year':
            Invalid numeric input.
  A failure is led by its step (import, export, report NAME, plots, netcdf,
  network) and names its place. A station without an observation file is left
  out silently with "all", which fails when it finds none at all; a station
  named in a list fails with "File not found.". A summary closes the run on
  standard error:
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

)";

// Follows the generated report list in the footer and comes before the exit statuses.
constexpr std::string_view kReportsHelp = R"(  With more than one station each report also goes to folder text +
  "network_" + name + ".csv", every row led by the station's number and file
  code. The station's line gains a short summary. A period the record cannot
  meet (--base, --normals, given or not) leaves the values that need it NA in
  a full file, with a note; the station is still done. A report that cannot
  be computed at all (no valid date) gives its reason instead of a file:
      1967 1990 F20674V4; missing 0.8%, qc 3
      1995 2020 F20674V4; missing 0.8%; anomalies: NA, the base period
      1961-1990 lies outside the series (1995-2020)

Plots: --plots writes, after the reports, the plots of the station's daily
  series and of the chosen reports (one per variable for missing, normals and
  anomalies, one per annual index for indices and trends, and qc) to folder
  text + file code + "_" + plot name + ".png", or ".svg" with
  --plot-format svg. They are drawn by meteotab-plots, run in its place with
  the same arguments from the folder of this program. The station's line
  gains the number of plots:
      1967 1990 F20674V4; missing 0.8%, qc 3, plots 6
  Their texts are Russian; --plot-language en writes every title, axis and
  legend in English, the station by its Latin name. --plot-smooth adds the
  11-year running mean to the plots of the annual indices.

Station metadata: the archive's station_inventory.txt and
  station_history.txt are read from the data folder, or from the folder
  --metadata names (where one of them must be). A line that does not fit
  their layout is reported on standard error with its file, line and column
  and left out. With metadata, --list adds each station's latitude,
  longitude and elevation (NA when missing) after its WMO index, each after
  a tab; a run over several stations with --report also writes
  folder text + "network_stations.csv"; the time axes of the plots mark the
  station's relocations and its change of rain gauge; and a run over several
  stations with --plots draws folder text + "network_map.png" (or ".svg"):
  the stations at their coordinates coloured by --map-value, by default tg,
  the Sen slope per decade of the annual mean temperature, or the name of an
  annual index (its Sen slope per decade, as in network_trends.csv).

NetCDF: --netcdf FILE writes the daily series of every imported station of
  the run (tn, tg, tx in degC, pr in mm) into one NetCDF file with the CF
  conventions, which xarray and CDO read; with --report indices and sector
  also their annual indices, on a year axis in the group yearly, with
  --report drought PET, SPI and SPEI on a month axis in the group monthly.
  netCDF-4, compressed; --netcdf-classic writes netCDF-3 for tools that
  need it, with no groups.

)";

// `text` wrapped into lines of at most 78 columns, each led by `indent`
// (`first` for the first), words kept whole.
std::string wrapped(std::string_view text, std::string_view first, std::string_view indent) {
  // The output starts with `first` and counts its columns; a word that would carry a line past
  // column 78 starts a new line led by `indent`, unless it is the first word of its line, which is
  // kept even when longer.
  std::string out(first);
  std::size_t column = first.size();
  bool lineStart = true;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    // Drops the word and the one blank after it; without a blank the rest of the text was the
    // word. Two blanks in a row give an empty word, which adds a single space.
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
    // Example: the line is at column 75 and the word is "report": 75 + 1 + 6 = 82 > 78, so the
    // word goes to the next line at column 2 with indent "  ".
    if (!lineStart && column + 1 + word.size() > 78) {
      out += '\n';
      out += indent;
      column = indent.size();
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineStart = false;
  }
  return out + '\n';
}

// The help's closing paragraphs: the reports with what each holds, the plots,
// and the exit statuses, from the tables the program runs on.
std::string helpFooter() {
  // Built as one long sentence from analysis::reportKinds(), so the list follows the table and
  // wrapped() breaks it into lines.
  std::string reports = "--report writes, after the import (and the export), one CSV file per report to folder "
                        "text + file code + \"_\" + name + \".csv\":";
  const std::span<const analysis::ReportKind> kinds = analysis::reportKinds();
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    reports += ' ';
    reports += kinds[k].name;
    reports += " (";
    reports += kinds[k].description;
    // Each report ends with "),", and the last one with ")." so the sentence closes.
    reports += k + 1 < kinds.size() ? ")," : ").";
  }
  std::string footer(kStationsHelp);
  footer += wrapped(reports, "Reports: ", "  ");
  footer += kReportsHelp;
  footer += "Exit status:\n";
  for (const ExitStatus& status : kExitStatuses)
    footer += wrapped(std::string(status.meaning), "  " + std::to_string(status.code) + "  ", "     ");
  // The last wrapped exit status ends with a newline, which would leave a blank line under the
  // footer.
  footer.pop_back();  // CLI11 ends the footer's line
  return footer;
}

// A decimal number of digits only, or nothing.
std::optional<int> parseNumber(std::string_view text) {
  // Digits only, three at most, so 0 to 999; "007" gives 7, and "+5", "5x" and "1234" give
  // nothing.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reads a minus sign for int, so "-1" and "-12" would parse; the check on the first
  // character refuses them.
  if (ec != std::errc() || end != text.data() + text.size() || text[0] == '-') return std::nullopt;
  return value;
}

// "all" yields every station from 1 to kStationCount with `all` and `many` set; otherwise any
// comma makes the run a run over several stations.
std::optional<Selection> parseSelection(std::string_view text) {
  Selection selection;
  if (text == "all") {
    selection.all = selection.many = true;
    for (int n = 1; n <= kStationCount; ++n) selection.numbers.push_back(n);
    return selection;
  }
  selection.many = text.find(',') != std::string_view::npos;
  // Station 0 is allowed only alone: "0" is a selection, "0,1" is refused.
  const int lowest = selection.many ? 1 : 0;  // 0 has no list text to print
  while (true) {
    std::size_t comma = text.find(',');
    // Each piece between commas must be a whole number in range; "1,,2" and "1," give an empty
    // piece and refuse the whole text. Repeated stations are kept, each in its place.
    std::optional<int> n = parseNumber(text.substr(0, comma));
    if (!n || *n < lowest || *n > kStationCount) return std::nullopt;
    selection.numbers.push_back(*n);
    if (comma == std::string_view::npos) return selection;
    text.remove_prefix(comma + 1);
  }
}

// A year of 1 to 9999 in digits, or nothing.
std::optional<int> parseYear(std::string_view text) {
  // Four digits at most and at least 1, so years 1 to 9999; "0" and "-5" give nothing.
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text[0] == '-' || value < 1)
    return std::nullopt;
  return value;
}

// "1961-1990": the first year not after the last.
std::optional<analysis::YearPeriod> parsePeriod(std::string_view text) {
  // Splits at the first dash: "1961-1990" gives 1961 and 1990, "1990-1990" one year, while
  // "1991-1990" and "-1990" give nothing.
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::optional<int> first = parseYear(text.substr(0, dash));
  std::optional<int> last = parseYear(text.substr(dash + 1));
  if (!first || !last || *first > *last) return std::nullopt;
  return analysis::YearPeriod{*first, *last};
}

// Periods separated by commas, kept in the order given and with repeats; one bad period, or an
// empty one from a trailing comma, refuses the whole text.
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
  // Marks each named report by its place in reportKinds(), so the result follows the table's order
  // whatever the text's order, and a name given twice counts once. "all" marks every kind and
  // skips the loop.
  std::vector<bool> chosen(analysis::reportKinds().size(), text == "all");
  while (text != "all") {
    const std::size_t comma = text.find(',');
    const analysis::ReportKind* kind = analysis::findReport(text.substr(0, comma));
    if (kind == nullptr) return std::nullopt;
    // The place of the report is its pointer's distance from the table's start, which holds
    // because findReport returns an element of reportKinds().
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

// Example: for reports a and b this gives "a, b, or all", used in the help of --report and in its
// error message.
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
  // Fixed notation only, so "1e3" stops after "1" and is refused as text left over; !(value > 0)
  // refuses zero, negatives and NaN alike, and isfinite refuses infinity.
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      !(value > 0))
    return std::nullopt;
  return value;
}

// A latitude in degrees, -90 to 90, in decimal notation.
std::optional<double> parseLatitude(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // The range test is written so that NaN fails it as well as values outside -90 to 90.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(value >= -90 && value <= 90))
    return std::nullopt;
  return value;
}

// A window of the drought indices, 1 to analysis::kMaxDroughtScale months.
std::optional<int> parseDroughtScale(std::string_view text) {
  // Reads through parseNumber, so three digits at most before the range test against
  // analysis::kMaxDroughtScale.
  std::optional<int> scale = parseNumber(text);
  if (!scale || *scale < 1 || *scale > analysis::kMaxDroughtScale) return std::nullopt;
  return scale;
}

// Turns the out-parameter of analysis::parsePetMethod into an optional, the form parsedInto
// expects.
std::optional<analysis::PetMethod> parsePet(std::string_view text) {
  analysis::PetMethod method;
  if (!analysis::parsePetMethod(text, method)) return std::nullopt;
  return method;
}

// Not limited to three digits like parseNumber; a value too large for int fails in from_chars, and
// anything under 2 (negative ones included) is refused.
std::optional<int> parseFlatline(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 2) return std::nullopt;
  return value;
}

// A number of workers, 1 to kMaxJobs, or nothing.
std::optional<std::size_t> parseJobs(std::string_view text) {
  // parseNumber caps the text at three digits, and the value must then lie between 1 and kMaxJobs.
  std::optional<int> jobs = parseNumber(text);
  if (!jobs || *jobs < 1 || static_cast<std::size_t>(*jobs) > kMaxJobs) return std::nullopt;
  return static_cast<std::size_t>(*jobs);
}

// A station's worker holds its record table (about 6 MB) and its analysis,
// which stays under about 100 MB whatever the dates.
constexpr std::uint64_t kWorkerBytes = std::uint64_t{110} << 20;

// The workers the machine's memory holds: half of it for the workers, at
// least one; kMaxJobs where the memory cannot be told.
std::size_t memoryJobs() {
#ifdef _SC_PHYS_PAGES
  // Physical memory from sysconf; where that cannot be read, the function falls to kMaxJobs.
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    // Example: 8 GiB is 8192 MiB, half of it 4096 MiB, divided by 110 MiB gives 37 workers; less
    // than 220 MiB gives 0, raised to 1, and the result never exceeds kMaxJobs.
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(bytes / 2 / kWorkerBytes, 1, kMaxJobs));
  }
#endif
  return kMaxJobs;
}

// The workers of a run when --jobs is not given: one per processor, as many
// as the memory holds.
std::size_t defaultJobs() {
  // hardware_concurrency can return 0 when it cannot tell, which the clamp raises to 1. Example:
  // 16 processors with 8 GiB give min(16, 37) = 16.
  const unsigned processors = std::thread::hardware_concurrency();
  return std::min(std::clamp<std::size_t>(processors, 1, kMaxJobs), memoryJobs());
}

// The check of an option that parses its text with `parse` and, when it
// reads, stores the value with `store`; otherwise the message is `expected`
// and the text.
template <class Parse, class Store>
CLI::Validator parsedInto(Parse parse, Store store, std::string expected) {
  // CLI11 runs the check on each value's text as it is parsed; an empty returned string accepts
  // it, and the store has then already written the value into Parsed or Options, before finish
  // runs.
  return CLI::Validator(
      [parse, store, expected](std::string& text) {
        auto value = parse(text);
        // The error names what was expected and echoes the text, such as "expected daily, monthly
        // or yearly; got 'weekly'".
        if (!value) return expected + "; got '" + text + "'";
        store(std::move(*value));
        return std::string();
      },
      "", "");
}

// An option of one value, read by its check (parsedInto), which parses it
// into the options.
CLI::Option* addValueOption(CLI::App& app, std::string name, std::string help) {
  // The option's own callback only accepts, since the value has already been stored by its check.
  return app.add_option(std::move(name), [](const CLI::results_t&) { return true; }, std::move(help));
}

// The quality control's thresholds given as options, with their defaults.
struct QcOption {
  std::string_view name;
  std::string_view typeName;
  std::string_view help;
  // A pointer to the double field of the thresholds that the option sets; the flatline length is
  // an int, so it is told apart by nullptr and parsed by parseFlatline.
  double analysis::QcThresholds::*member;  // nullptr: the flatline length
};

// The options are registered, and listed in --help, in this order.
constexpr std::array<QcOption, 6> kQcOptions{{
    {"--qc-pr-large", "MM", "QC: pr above this is pr_large (default 200)", &analysis::QcThresholds::prLarge},
    {"--qc-t-bound", "C", "QC: |tn|, |tg|, |tx| above this is t_bounds\n(default 70)",
     &analysis::QcThresholds::tBound},
    {"--qc-jump", "C", "QC: a day-to-day change of tn or tx of at\nleast this is a jump (default 20)",
     &analysis::QcThresholds::jump},
    {"--qc-flatline", "DAYS", "QC: this many equal tn or tx values in a row\nor more is a flatline (default 6, at least 2)",
     nullptr},
    {"--qc-outlier-t", "IQR", "QC: tn, tx, dtr beyond the hinges by this many\ninterquartile ranges is an outlier (default 3)",
     &analysis::QcThresholds::outlierT},
    {"--qc-outlier-pr", "IQR",
     "QC: non-zero pr above the upper hinge by this\nmany interquartile ranges is an outlier (default 5)",
     &analysis::QcThresholds::outlierPr},
}};

// The texts and options read while parsing, before the run's Options are made.
struct Parsed {
  // The Options the run gets; many options store into it directly, the rest are copied in by
  // finish.
  Options options;
  std::string folder{kDefaultFolder};
  // No value means no export after the import; finish builds the export request only when --type
  // was given.
  std::optional<int> type;
  std::string vars;
  std::string yearText{kDefaultYearText};
  // No value means defaultJobs(); a value given is still cut by memoryJobs() in finish.
  std::optional<std::size_t> jobs;
  bool list = false;
  std::string plotFormat{"png"};
  std::string plotLanguage{"ru"};
  // Set only when the --report text is exactly "all"; finish passes it on as droughtNeedsLatitude.
  bool allReports = false;  // --report all
  // The option objects that finish asks whether they were given, which their stored values alone
  // cannot tell.
  CLI::Option* station = nullptr;
  CLI::Option* convert = nullptr;
  CLI::Option* folderOption = nullptr;
  CLI::Option* yearOption = nullptr;
};

// The names --type accepts, each mapped to its table constant.
constexpr std::array<std::pair<std::string_view, int>, 3> kDataTypeNames{{
    {"daily", kDaily},
    {"monthly", kMonthly},
    {"yearly", kYearly},
}};

std::optional<int> parseDataType(std::string_view text) {
  for (auto [name, type] : kDataTypeNames) {
    if (text == name) return type;
  }
  return std::nullopt;
}

// Every character must be one of kFlagLetter; an empty text and repeated letters are accepted, and
// finish then only asks which letters occur.
std::optional<std::string> parseVars(std::string_view text) {
  for (char c : text) {
    if (std::find(kFlagLetter.begin(), kFlagLetter.end(), c) == kFlagLetter.end()) return std::nullopt;
  }
  return std::string(text);
}

// The folder, the stations and the tables: --folder, --station, --type,
// --vars, --year.
void addTableOptions(CLI::App& app, Parsed& p) {
  // Stored as typed, with no check; folderOption is kept so that --convert can require it.
  p.folderOption = app.add_option("--folder", p.folder,
                                  "Data folder text, the prefix of every file name\n(default c:\\mdata\\)")
                       ->type_name("TEXT");
  // The selection is parsed and stored by the check; station is kept so that finish can require
  // it, or refuse it with --list.
  p.station = addValueOption(app, "--station", "Chosen station 0-223, a list of 1-223 or all")
                  ->type_name("N|N,N,...|all")
                  ->check(parsedInto(parseSelection, [&p](Selection s) { p.options.selection = std::move(s); },
                                     "expected 0 to 223, a list such as 1,2,71 of 1 to 223, or all"));
  addValueOption(app, "--type", "After the import, export this table")
      ->type_name("daily|monthly|yearly")
      ->check(parsedInto(parseDataType, [&p](int type) { p.type = type; }, "expected daily, monthly or yearly"));
  addValueOption(app, "--vars",
                 "Variables to export, in any order: o precipitation,\n"
                 "n minimum, s mean, x maximum temperature\n(default none)")
      ->type_name("LETTERS")
      ->check(parsedInto(parseVars, [&p](std::string vars) { p.vars = std::move(vars); },
                         "expected letters from o, n, s, x"));
  // Stored as typed; finish requires it with --type daily by asking yearOption whether it was
  // given.
  p.yearOption = app.add_option("--year", p.yearText, "Year text of the daily table (required with\n--type daily)")
                     ->type_name("TEXT");
}

// A finite number in decimal notation, of either sign.
std::optional<double> parseTemperature(std::string_view text) {
  // Unlike parsePositive, zero and negative values pass, since base temperatures may be below
  // zero.
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The sector indices' settings given as options: base temperatures (°C) or
// numbers of days between `least` and `most`.
struct SectorOption {
  std::string_view name;
  std::string_view help;
  // A pointer to the double field a temperature option sets; nullptr marks a day option, which
  // uses `days` and its range instead.
  double analysis::SectorOptions::*temperature;  // nullptr: a number of days
  int analysis::SectorOptions::*days;
  // The inclusive range of a day option; both stay 0 for temperatures, where they are not read.
  int least, most;
};

// The rows are registered, and shown in --help, in this order.
constexpr std::array<SectorOption, 6> kSectorOptions = {{
    {"--hdd-base", "Base temperature of hddheatn in °C (default 18)", &analysis::SectorOptions::hddBase, nullptr, 0, 0},
    {"--cdd-base", "Base temperature of cddcoldn in °C (default 18)", &analysis::SectorOptions::cddBase, nullptr, 0, 0},
    {"--gdd-base", "Base temperature of gddgrown in °C (default 10)", &analysis::SectorOptions::gddBase, nullptr, 0, 0},
    {"--rxdday-d", "Days of the rxdday total, 1 to 366 (default 7)", nullptr, &analysis::SectorOptions::rxddayDays, 1,
     366},
    {"--spell-d", "Shortest spell of wsdid and csdid in days, 1 to 366\n(default 5)", nullptr,
     &analysis::SectorOptions::spellDays, 1, 366},
    {"--dual-d", "Days of a txdtnd or txbdtnbd event, 2 to 10 (default 5)", nullptr, &analysis::SectorOptions::dualDays,
     2, 10},
}};

// The sector report's settings and --thresholds, each only with --report.
void addSectorOptions(CLI::App& app, Parsed& p, CLI::Option* report) {
  // The lambdas keep this reference to the sector settings inside `p`, which parseArguments keeps
  // alive until the parse and finish are done.
  analysis::SectorOptions& sector = p.options.reportOptions.sector;
  // Only the path is stored here; the file is read later, before any station runs.
  app.add_option("--thresholds", p.options.thresholdsPath,
                 "Compute every percentile index against this thresholds\nfile (a _thresholds.csv of the "
                 "sector report)\ninstead of the base period's")
      ->type_name("FILE")
      ->needs(report);
  for (const SectorOption& o : kSectorOptions) {
    // Temperature rows are shown as DEGC and day rows as DAYS; each needs --report, so CLI11
    // refuses it alone.
    CLI::Option* option = addValueOption(app, std::string(o.name), std::string(o.help))
                              ->type_name(o.temperature != nullptr ? "DEGC" : "DAYS")
                              ->needs(report);
    if (o.temperature != nullptr) {
      option->check(parsedInto(parseTemperature, [&sector, m = o.temperature](double v) { sector.*m = v; },
                               "expected a number"));
    } else {
      // Range-checks the parsed number against this row's least and most; `o` names an element of
      // the static table kSectorOptions, so the reference outlives the loop.
      const auto inRange = [&o](std::string_view text) -> std::optional<int> {
        const std::optional<int> n = parseNumber(text);
        if (!n || *n < o.least || *n > o.most) return std::nullopt;
        return n;
      };
      option->check(parsedInto(inRange, [&sector, m = o.days](int v) { sector.*m = v; },
                               "expected a whole number from " + std::to_string(o.least) + " to " +
                                   std::to_string(o.most)));
    }
  }
}

// The analysis: --report, --normals, --base, --rnnmm and the QC thresholds.
void addReportOptions(CLI::App& app, Parsed& p) {
  analysis::ReportOptions& r = p.options.reportOptions;
  // The options of the analysis do nothing without it: an error, not ignored.
  CLI::Option* report = addValueOption(app, "--report", "After the import (and the export), write these\nreports: " + reportNames())
      ->type_name("LIST|all")
      ->check(parsedInto([&p](std::string_view text) {
                           // Set from the exact text before it is parsed; "indices,drought" leaves
                           // it false even if those are all the reports.
                           p.allReports = text == "all";
                           return parseReports(text);
                         },
                         [&p](auto kinds) { p.options.reports = std::move(kinds); },
                         "expected report names from " + reportNames()));
  // A given list replaces the two default periods as a whole.
  addValueOption(app, "--normals", "Periods of the normals\n(default 1961-1990,1991-2020)")
      ->type_name("Y1-Y2[,Y1-Y2...]")
      ->needs(report)
      ->check(parsedInto(parsePeriods, [&r](auto periods) { r.normals = std::move(periods); },
                         "expected periods such as 1961-1990,1991-2020 of years 1 to 9999"));
  addValueOption(app, "--base",
                 "Reference period of the anomalies and of the\npercentile indices (default 1961-1990)")
      ->type_name("Y1-Y2")
      ->needs(report)
      ->check(parsedInto(parsePeriod, [&r](analysis::YearPeriod base) { r.base = base; },
                         "expected a period such as 1961-1990 of years 1 to 9999"));
  addValueOption(app, "--rnnmm", "Threshold of the rnnmm index in mm (default 25)")
      ->type_name("MM")
      ->needs(report)
      ->check(parsedInto(parsePositive, [&r](double mm) { r.indices.rnnmm = mm; }, "expected a positive number"));
  // No needs(report): a latitude without --report is accepted, but finish refuses one with several
  // stations.
  addValueOption(app, "--latitude",
                 "Latitude of the station in degrees north, for the\ndrought report (else the station metadata's; without\neither \"all\" leaves that report out)")
      ->type_name("DEG")
      ->check(parsedInto(parseLatitude, [&r](double latitude) { r.drought.latitude = latitude; },
                         "expected a latitude from -90 to 90"));
  addValueOption(app, "--pet", "Potential evapotranspiration of the drought report\n(default hargreaves)")
      ->type_name("thornthwaite|hargreaves")
      ->check(parsedInto(parsePet, [&r](analysis::PetMethod method) { r.drought.pet = method; },
                         "expected thornthwaite or hargreaves"));
  addValueOption(app, "--scale", "A window of the drought indices in months besides\n3, 6 and 12")
      ->type_name("N")
      ->check(parsedInto(parseDroughtScale, [&r](int months) { r.drought.userScale = months; },
                         "expected a whole number from 1 to " + std::to_string(analysis::kMaxDroughtScale)));
  // Every QC option needs --report; the flatline row parses a whole number, the others a positive
  // decimal into their own field.
  for (const QcOption& qc : kQcOptions) {
    CLI::Option* option =
        addValueOption(app, std::string(qc.name), std::string(qc.help))->type_name(std::string(qc.typeName))->needs(report);
    if (qc.member == nullptr) {
      option->check(parsedInto(parseFlatline, [&r](int days) { r.qc.flatline = days; },
                               "expected a whole number of at least 2"));
    } else {
      option->check(parsedInto(parsePositive, [&r, member = qc.member](double v) { r.qc.*member = v; },
                               "expected a positive number"));
    }
  }
  // Registered last among the analysis options, with the --report option they need.
  addSectorOptions(app, p, report);
}

// Registers every option of the program on `app`, in the order --help lists
// them, each checked and parsed as it is read.
void addOptions(CLI::App& app, Parsed& p, std::string_view program) {
  // The order of these calls is the order of the options in --help.
  addTableOptions(app, p);
  addReportOptions(app, p);
  addValueOption(app, "--jobs",
                 "Stations worked on at once in a run over several\nstations, 1 to 64 (default the number of processors)")
      ->type_name("N")
      ->check(parsedInto(parseJobs, [&p](std::size_t jobs) { p.jobs = jobs; },
                         "expected a whole number from 1 to " + std::to_string(kMaxJobs)));
  // The flag's Option is kept so that --plot-format, --plot-language and --map-value can need it.
  CLI::Option* plots = app.add_flag("--plots", p.options.plots,
                                    "After the reports, draw the plots of the daily series\nand of the chosen reports "
                                    "into files");
  app.add_option("--plot-format", p.plotFormat, "Format of the plots (default png)")
      ->type_name("png|svg")
      ->needs(plots)
      ->check([](const std::string& text) {
        if (text == "png" || text == "svg") return std::string();
        return "expected png or svg; got '" + text + "'";
      });
  app.add_option("--plot-language", p.plotLanguage,
                 "Language of the plots' titles, axes and legends:\nru or en (default ru)")
      ->type_name("ru|en")
      ->needs(plots)
      ->check([](const std::string& text) {
        if (text == "ru" || text == "en") return std::string();
        return "expected ru or en; got '" + text + "'";
      });
  // Checked in finish(), as --netcdf-classic.
  app.add_flag("--plot-smooth", p.options.plotSmooth,
               "Draw the 11-year running mean on the plots of the\nannual indices");
  app.add_option("--map-value", p.options.mapValue,
                 "Value of the network map of a run over several\nstations: tg or an annual index (default tg)")
      ->type_name("NAME")
      ->needs(plots)
      ->check([](const std::string& text) {
        if (analysis::isMapValue(text)) return std::string();
        return "expected tg or the name of an annual index such as fd or txx; got '" + text + "'";
      });
  app.add_option("--metadata", p.options.metadataFolder,
                 "Folder of station_inventory.txt and\nstation_history.txt (default the data folder)")
      ->type_name("FOLDER");
  // The check refuses the option in a build with no NetCDF output; where meteotab-netcdf writes
  // the file, the option is accepted and runCli hands the run over.
  app.add_option("--netcdf", p.options.netcdfPath,
                 "After the import (and the reports), write the daily\n"
                 "series of every station of the run, and with\n"
                 "--report indices their annual indices, into this\n"
                 "NetCDF file (CF conventions)")
      ->type_name("FILE")
      ->check([](const std::string&) {
        if (netcdfAvailable()) return std::string();
        return std::string("this build of meteotab-cli has no NetCDF output");
      });
  // Checked in finish(): CLI11's "Needs:" would stand where --help shows a value.
  app.add_flag("--netcdf-classic", p.options.netcdfClassic,
               "Write the --netcdf file as netCDF-3, uncompressed,\nfor tools that cannot read netCDF-4");
  // Stored as a flag; finish turns it into Command::List and refuses it together with --station.
  app.add_flag("--list", p.list, "Print the 223 list texts of the stations, each\nfollowed by a tab and its WMO index");
  // Given a folder, it selects the conversion; finish then refuses every other option except
  // --folder.
  p.convert = app.add_option("--convert", p.options.convertFrom,
                             "Convert the archive's current station files in\nFROM_FOLDER into observation files in "
                             "the\ndata folder")
                  ->type_name("FROM_FOLDER");
  // The version text names `program`, so each program built from this source reports its own name.
  app.set_version_flag("--version", std::string(program) + ' ' + std::string(kVersion), "Print the version and exit");
}

// The run's Options from what was parsed, or the usage error of options that
// do not go together.
std::optional<std::string> finish(const CLI::App& app, Parsed& p) {
  Options& o = p.options;
  // Copied whatever the command, so the conversion and the list use the same data folder text.
  o.folder = p.folder;
  // A --jobs beyond what the memory holds is cut to it.
  o.jobs = p.jobs ? std::min(*p.jobs, memoryJobs()) : defaultJobs();
  // Only the two values the checks accept can reach here, so anything but "svg" means PNG and
  // anything but "en" means Russian.
  o.svg = p.plotFormat == "svg";
  o.plotEnglish = p.plotLanguage == "en";
  o.droughtNeedsLatitude = p.allReports;
  // The window's initial year text is no year: the command line asks for one.
  if (p.type == kDaily && p.yearOption->count() == 0) return "--type daily requires --year";
  // Without --vars the request's flags all stay 0, and the export is asked for with no variable.
  if (p.type) {
    ExportRequest request;
    // The flag at position v is set when the letter kFlagLetter[v] occurs anywhere in --vars, so
    // "xo" and "ox" ask for the same export.
    for (std::size_t v = 0; v < kFlagLetter.size(); ++v) {
      if (p.vars.find(kFlagLetter[v]) != std::string::npos) request.flags[v] = 1;
    }
    request.dataType = *p.type;
    request.yearText = p.yearText;
    request.folder = p.folder;
    o.tables = std::move(request);
  }
  if (p.convert->count() > 0) {
    // The window's initial folder text names no folder here: the files would
    // be named by it as a whole, backslashes and all.
    if (p.folderOption->count() == 0) return "--convert requires --folder";
    // The conversion takes the data folder and nothing else.
    for (const CLI::Option* other : app.get_options()) {
      // Any option given counts, flags such as --plots and --jobs included; the first one found in
      // registration order is named.
      if (other != p.convert && other != p.folderOption && other->count() > 0)
        return "--convert takes no " + other->get_name();
    }
    o.command = Command::Convert;
  } else if (p.list) {
    if (p.station->count() > 0) return "--list takes no --station";
    o.command = Command::List;
  } else if (p.station->count() == 0) {
    // Neither --convert nor --list was given, so a station run is meant and needs its stations.
    return "--station is required";
  } else if (!std::isnan(o.reportOptions.drought.latitude) && (o.selection.all || o.selection.many)) {
    // One latitude is one station's: the stations of a network lie apart.
    return "--latitude takes a single station";
  }
  // Checked after every command's branch, so a conversion or list with these flags has already
  // been refused above or fails here.
  if (o.netcdfClassic && o.netcdfPath.empty()) return "--netcdf-classic requires --netcdf";
  if (o.plotSmooth && !o.plots) return "--plot-smooth requires --plots";
  return std::nullopt;
}

}  // namespace

// The table of exit statuses, as the help lists them.
std::span<const ExitStatus> exitStatuses() { return kExitStatuses; }

// Escapes the message onto one line, adds the usage text, and returns kExitUsage so callers can
// return it straight.
int usageError(std::ostream& err, std::string_view what) {
  err << "meteotab-cli: " << escapedLine(what) << '\n' << kUsage;
  return kExitUsage;
}

// Parses, runs each option's check (which stores its value), then lets finish combine and
// cross-check; help and version print on `out` and give no options.
ParsedArguments parseArguments(int argc, char** argv, std::string_view program, std::ostream& out,
                               std::ostream& err) {
  Parsed parsed;
  // The app's name stays meteotab-cli whatever `program` is; only the version text uses `program`.
  CLI::App app(
      "Imports a station's observation file and exports its tables as the import and\n"
      "export buttons of the meteotab window do, writing the same files.",
      "meteotab-cli");
  app.footer(helpFooter());
  // The column for the options' names and value types is 24 characters wide.
  app.get_formatter()->column_width(24);
  addOptions(app, parsed, program);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // Help ends the run with no options, so runCli returns without running a command.
    out << app.help();
    return {};
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << '\n';
    return {};
  } catch (const CLI::ParseError& e) {
    // CLI11 says "At Most 1 required but received 2": which option it was.
    for (const CLI::Option* option : app.get_options()) {
      // The first option in registration order given more than once while taking a single value is
      // named, instead of CLI11's message.
      if (option->count() > 1 && option->get_expected_max() == 1)
        return {std::nullopt, usageError(err, option->get_name() + " is given more than once")};
    }
    // Any other parse error, such as a failed check or a missing needed option, is printed with
    // CLI11's own text.
    return {std::nullopt, usageError(err, e.what())};
  }
  // Options that parse one by one but do not go together are refused here with a usage error.
  if (std::optional<std::string> error = finish(app, parsed)) return {std::nullopt, usageError(err, *error)};
  return {std::move(parsed.options), kExitSuccess};
}

}  // namespace meteotab
