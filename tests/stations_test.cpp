// SPDX-License-Identifier: GPL-3.0-or-later
// The station table: its invariants, the lookup and the list texts.
#include "stations/stations.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/fixture.h"

namespace meteotab {
namespace {

// Each code must be "F", five digits, then "V4"; the walk also checks that the order is strictly
// ascending and that no name repeats.
TEST(StationTableTest, HoldsUniqueAscendingCodesAndUniqueNames) {
  std::set<std::string_view> names;
  // The seed is below every code of this form except "F00000V4" itself, so the first row is
  // compared too.
  std::string_view previous = "F00000V4";
  for (const Station& s : kStations) {
    ASSERT_EQ(s.fileCode.size(), 8u) << s.fileCode;
    EXPECT_EQ(s.fileCode.substr(0, 1), "F") << s.fileCode;
    EXPECT_EQ(s.fileCode.substr(6), "V4") << s.fileCode;
    for (char c : s.fileCode.substr(1, 5)) EXPECT_TRUE(c >= '0' && c <= '9') << s.fileCode;
    // All codes share one length, prefix and suffix, so string order is the order of the five
    // digits, and strict order rules out repeats.
    EXPECT_LT(previous, s.fileCode) << s.fileCode;  // ascending, hence unique
    previous = s.fileCode;
    EXPECT_TRUE(names.insert(s.name).second) << s.name;
  }
  EXPECT_EQ(kStations.front().fileCode, "F20674V4");
  EXPECT_EQ(kStations.back().fileCode, "F38987V4");
}

// tests/data/stations.txt is a transcription of the station table made apart from
// the program's own, so a slip in either (two digits of a code swapped, a letter
// changed) shows up here.
TEST(StationTableTest, MatchesTheTranscriptionRowByRow) {
  // Binary mode hands the name bytes over unchanged by any text-mode line-end translation.
  std::ifstream in(testing::fixturePath("stations.txt"), std::ios::binary);
  ASSERT_TRUE(in) << "stations.txt";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    // Blank and '#' lines are skipped before the row counter moves, so they take no list number.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string number, code, name;
    // A row is number, tab, code, tab, then the rest of the line as the name; a row lacking either
    // tab stops the test.
    ASSERT_TRUE(std::getline(fields, number, '\t') && std::getline(fields, code, '\t') &&
                std::getline(fields, name))
        << line;
    ++rows;
    // Numbers must run 1, 2, 3… over the counted rows; std::stoi throws on text that does not
    // start with a number.
    ASSERT_EQ(std::stoi(number), rows) << line;
    // Checked before indexing, so a longer transcription stops here instead of reading past the
    // end of kStations.
    ASSERT_LE(rows, kStationCount) << line;
    const Station& s = kStations[static_cast<std::size_t>(rows - 1)];
    EXPECT_EQ(s.fileCode, code) << rows;
    EXPECT_EQ(s.name, name) << rows;
    EXPECT_EQ(lookupFileCode(rows), std::optional<std::string_view>(code)) << rows;
  }
  // Catches a transcription shorter than the table, which the loop alone would pass.
  EXPECT_EQ(rows, kStationCount);
}

// Each literal is split after its hex escapes because an escape would otherwise swallow any hex
// digits that follow; kStations is zero-based, so kStations[49] is list number 50.
TEST(StationTableTest, KeepsTheLatinLettersOfFiveNames) {
  // Latin letters written as escapes, so that an editor cannot turn them Cyrillic.
  EXPECT_EQ(kStations[0].name, "\x4F" "стров Диксон");
  EXPECT_EQ(kStations[3].name, "\x4F" "стров Врангеля");
  EXPECT_EQ(kStations[49].name, "\x4B\x61" "менское");
  EXPECT_EQ(kStations[104].name, "Т\x70" "оицкий_п\x70" "ииск");
  EXPECT_EQ(kStations[107].name, "Сков\x6F" "родино");
}

// Both ends of 1 to 223 are probed, along with zero, a negative number and 1 << 30, which must all
// give an empty optional.
TEST(StationLookupTest, FindsListNumbersOneTo223Only) {
  static const struct {
    int number;
    const char* code;  // nullptr: no entry
  } cases[] = {{1, "F20674V4"}, {2, "F20891V4"},   {108, "F30692V4"}, {223, "F38987V4"},
               {0, nullptr},    {224, nullptr},    {-1, nullptr},     {1 << 30, nullptr}};
  for (const auto& c : cases) {
    auto code = lookupFileCode(c.number);
    if (c.code)
      EXPECT_EQ(code, std::optional<std::string_view>(c.code)) << c.number;
    else
      EXPECT_FALSE(code.has_value()) << c.number;
  }
}

// The gap stays five blanks whatever the width of the number, so names start in different columns.
TEST(StationListTest, PutsFiveBlanksBetweenNumberAndName) {
  EXPECT_EQ(listText(2), "2     Хатанга");
  EXPECT_EQ(listText(9), "9     Койнас");
  EXPECT_EQ(listText(10), "10     Реболы");
  EXPECT_EQ(listText(71), "71     Москва");
  EXPECT_EQ(listText(223), "223     Кушка");
}

TEST(StationIndexTest, IsTheFiveDigitsOfTheFileCode) {
  EXPECT_EQ(wmoIndex(1), "20674");
  EXPECT_EQ(wmoIndex(71), "27612");
  EXPECT_EQ(wmoIndex(223), "38987");
  // The round trip over every list number shows that stationByWmoIndex inverts wmoIndex across the
  // table.
  for (int n = 1; n <= kStationCount; ++n) {
    EXPECT_EQ(stationByWmoIndex(wmoIndex(n)), n) << n;
  }
}

TEST(StationIndexTest, FindsNoStationForOtherTexts) {
  // Only the exact five digits match: a shorter or longer text, a leading zero, the whole file
  // code and surrounding blanks all give nothing.
  for (std::string_view index : {"", "20675", "99999", "00000", "2067", "020674", "206744",
                                 "F20674V4", " 20674", "20674 "}) {
    EXPECT_FALSE(stationByWmoIndex(index).has_value()) << index;
  }
}

}  // namespace
}  // namespace meteotab
