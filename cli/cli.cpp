// meteotab-cli: argument parsing and output. Every rule of the import and the
// export lives in the core; this file only turns arguments into its inputs.
#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/export.h"
#include "observations/import.h"
#include "platform/error.h"
#include "stations/stations.h"

namespace meteotab {
namespace {

// The window's initial texts: the data-folder box and the year box.
constexpr std::string_view kDefaultFolder = "c:\\mdata\\";
constexpr std::string_view kDefaultYearText = "год";

constexpr std::string_view kUsage =
    "Usage: meteotab-cli [--folder TEXT] --station N|N,N,...|all\n"
    "                    [--type daily|monthly|yearly] [--vars LETTERS] [--year TEXT]\n"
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

Files: the observation file is the folder text + file code + ".m02". The
  tables go to folder text + file code + "_" + year + letters + ".day" (daily),
  + "_o.mon", "_n.mon", ... one per variable (monthly), + letters + ".yar"
  (yearly). The folder text is a plain prefix: end it with "/".

Exit status: 0 on success; 1 when an import or an export failed (its message
  on standard error; with several stations, when any station failed);
  2 on a usage error.)";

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

struct Options {
  std::string folder{kDefaultFolder};
  std::string stationText;
  std::string typeText;  // empty: import only
  std::string vars;
  std::string yearText{kDefaultYearText};
  bool list = false;
};

ExportRequest exportRequest(const Options& options) {
  ExportRequest request;
  for (int v = 0; v < kVariableCount; ++v) {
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

int runOne(const Options& options, int station, std::ostream& out, std::ostream& err) {
  ObservationData data;
  try {
    ImportResult result = importObservations(data, station, options.folder);
    out << importLine(result) << std::endl;  // flushed: it comes before any error line
    if (!options.typeText.empty()) exportTables(data, exportRequest(options));
  } catch (const Error& e) {
    err << boxText(e.what()) << '\n';
    return kExitFailure;
  }
  return kExitSuccess;
}

// One line per station on `out`, the summary on `err`.
int runMany(const Options& options, const Selection& selection, std::ostream& out,
            std::ostream& err, bool showProgress) {
  constexpr std::string_view kClearLine = "\r\x1b[K";
  const int total = static_cast<int>(selection.numbers.size());
  int done = 0;
  int failed = 0;
  int withoutFile = 0;
  for (int i = 0; i < total; ++i) {
    const int station = selection.numbers[i];
    const std::string prefix = listText(station) + ": ";
    if (showProgress) {
      err << kClearLine << '[' << i + 1 << '/' << total << "] " << listText(station) << std::flush;
    }
    std::string line;
    // Each station starts from an empty record table, so that its tables do not
    // depend on the stations before it (the first year of a one-record file
    // comes from a row the import does not fill).
    ObservationData data;
    bool imported = false;
    try {
      line = prefix + importLine(importObservations(data, station, options.folder));
      imported = true;
      if (!options.typeText.empty()) exportTables(data, exportRequest(options));
      ++done;
    } catch (const Error& e) {
      if (selection.all && !imported && e.kind() == ErrorKind::FileNotFound) {
        ++withoutFile;
        continue;
      }
      line = prefix + boxText(e.what());
      ++failed;
    }
    if (showProgress) err << kClearLine << std::flush;
    out << line << std::endl;
  }
  if (showProgress) err << kClearLine;
  err << done << " done, " << failed << " failed, " << withoutFile << " without a file\n";
  return failed > 0 ? kExitFailure : kExitSuccess;
}

int usageError(std::ostream& err, std::string_view what) {
  err << "meteotab-cli: " << what << '\n' << kUsage;
  return kExitUsage;
}

}  // namespace

int runCli(int argc, char** argv, std::ostream& out, std::ostream& err, bool showProgress) {
  Options options;
  CLI::App app(
      "Imports a station's observation file and exports its tables as the import and\n"
      "export buttons of the meteotab window do, writing the same files.",
      "meteotab-cli");
  app.footer(std::string(kHelpFooter));
  app.get_formatter()->column_width(24);

  app.add_option("--folder", options.folder,
                 "Data folder text, the prefix of every file name\n(default c:\\mdata\\)")
      ->type_name("TEXT");
  CLI::Option* stationOption =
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
  app.add_flag("--list", options.list, "Print the 223 list texts of the stations");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kExitSuccess;
  } catch (const CLI::ParseError& e) {
    return usageError(err, e.what());
  }

  try {
    if (options.list) {
      if (stationOption->count() > 0) return usageError(err, "--list takes no --station");
      for (int n = 1; n <= kStationCount; ++n) out << listText(n) << '\n';
      return kExitSuccess;
    }
    if (stationOption->count() == 0) return usageError(err, "--station is required");
    Selection selection = *parseSelection(options.stationText);
    if (!selection.many) return runOne(options, selection.numbers[0], out, err);
    return runMany(options, selection, out, err, showProgress);
  } catch (const std::exception& e) {
    // The core reports its failures as Error; this is what is left (out of memory).
    err << boxText(e.what()) << '\n';
    return kExitFailure;
  }
}

}  // namespace meteotab
