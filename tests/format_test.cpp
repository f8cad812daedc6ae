// SPDX-License-Identifier: GPL-3.0-or-later
// Number and integer fields of the table text format, against whole fields
// written out by hand.
#include "export/format.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace meteotab {
namespace {

// Wraps the append call around an empty string, so a case compares exactly the text one call
// writes.
std::string numberField(double x, int decimals) {
  std::string out;
  appendNumberField(out, x, decimals);
  return out;
}

// Same wrapping for integer fields: the result is the whole field, padding included.
std::string integerField(int value) {
  std::string out;
  appendIntegerField(out, value);
  return out;
}

// The input of a case as it is held: 17 significant digits and the bits.
std::string describe(double x, int decimals) {
  // Seventeen significant digits tell any two doubles apart and hexfloat shows the exact bits, so
  // a failure shows the stored value; 0.35 appears as 0.34999999999999998, not as the literal in
  // the table.
  std::ostringstream s;
  s << std::setprecision(17) << x << " (" << std::hexfloat << x << ") with " << decimals
    << " decimals";
  return s.str();
}

// One input and its complete expected text, with leading spaces counted.
struct NumberCase {
  double x;
  int decimals;
  const char* field;
};

// EXPECT rather than ASSERT, so every failing row of a table is reported, each with its held
// value.
void expectFields(const NumberCase* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const NumberCase& c = cases[i];
    EXPECT_EQ(numberField(c.x, c.decimals), c.field) << describe(c.x, c.decimals);
  }
}

// Short text is padded on the left to nine characters; 1234567.8 fills all nine with no space.
TEST(NumberFieldTest, RightAlignsInNineCharacters) {
  static const NumberCase cases[] = {
      {9999.0, 1, "   9999.0"},  // the missing marker
      {1990.0, 0, "     1990"},
      {1966.0, 0, "     1966"},
      {1.0, 0, "        1"},
      {12.0, 0, "       12"},
      {0.0, 1, "      0.0"},
      {0.0, 0, "        0"},
      {0.4, 1, "      0.4"},  // a leading 0, never ".4"
      {-12.4, 1, "    -12.4"},
      {1234567.8, 1, "1234567.8"},
  };
  expectFields(cases, std::size(cases));
}

// Nine is only a minimum width: longer text is written in full, so a line holding such a value
// grows.
TEST(NumberFieldTest, LongTextIsNeverCut) {
  static const NumberCase cases[] = {
      {10000000.0, 1, "10000000.0"},
      {-10000000.0, 1, "-10000000.0"},
      {-1234567.8, 1, "-1234567.8"},
      {1234567890.0, 0, "1234567890"},
  };
  expectFields(cases, std::size(cases));
}

// 0.25, 1.25, 2.5 and 0.5 are exact binary values and so real ties; 2.5 giving 3 and 0.5 giving 1
// rule out round-half-even, and the expected .3 for 1e15 + 0.25 shows rounding does not go through
// x * 10 in double.
TEST(NumberFieldTest, RoundsHalvesAwayFromZero) {
  static const NumberCase cases[] = {
      {0.25, 1, "      0.3"},  {1.25, 1, "      1.3"},  {-0.25, 1, "     -0.3"},
      {0.75, 1, "      0.8"},  {10.25, 1, "     10.3"}, {-12.25, 1, "    -12.3"},
      {2.5, 0, "        3"},   {-2.5, 0, "       -3"},  {0.5, 0, "        1"},
      {1.5, 0, "        2"},   {0.24, 1, "      0.2"},  {0.26, 1, "      0.3"},
      // Ten times 1000000000000000.25 is no double: the nearest one ends in 2.
      {1e15 + 0.25, 1, "1000000000000000.3"},
  };
  expectFields(cases, std::size(cases));
}

TEST(NumberFieldTest, DecidesOnTheHeldValue) {
  static const NumberCase cases[] = {
      // 0.35 is held as 0.34999999999999997779...
      {0.35, 1, "      0.3"},
      // 0.15 is held as 0.14999999999999999444...
      {0.15, 1, "      0.1"},
      // 0.45 is held as 0.45000000000000001110...
      {0.45, 1, "      0.5"},
      // 1.45 is held as 1.44999999999999995559...
      {1.45, 1, "      1.4"},
      // 2.45 is held as 2.45000000000000017763...
      {2.45, 1, "      2.5"},
      // 12.45 is held as 12.4499999999999992894...
      {12.45, 1, "     12.4"},
      // -12.35 is held as -12.3499999999999996447...
      {-12.35, 1, "    -12.3"},
  };
  expectFields(cases, std::size(cases));
}

// Below ten the value is first taken to 17 decimals: the double just below 0.05 reads
// 0.05000000000000000 there and rounds up to 0.1, while the doubles just below 0.25 and 0.5 still
// read below the half.
TEST(NumberFieldTest, BelowTenATieIsDecidedAtTheSeventeenthDecimal) {
  // 0.04999999999999999583...: to 17 decimals 0.05000000000000000, a half.
  const double justBelowAHalf = std::nextafter(0.05, 0.0);
  EXPECT_EQ(numberField(justBelowAHalf, 1), "      0.1") << describe(justBelowAHalf, 1);
  EXPECT_EQ(numberField(-justBelowAHalf, 1), "     -0.1") << describe(-justBelowAHalf, 1);
  // 0.24999999999999997224...: to 17 decimals still below the half.
  const double furtherBelow = std::nextafter(0.25, 0.0);
  EXPECT_EQ(numberField(furtherBelow, 1), "      0.2") << describe(furtherBelow, 1);
  // 0.49999999999999994448...: to 17 decimals still below the half.
  const double belowOneHalf = std::nextafter(0.5, 0.0);
  EXPECT_EQ(numberField(belowOneHalf, 0), "        0") << describe(belowOneHalf, 0);
}

// From ten on at most 18 significant digits come from the value and the rest of the integer part
// is zeros: 2^70 keeps 118059162071741130 and gains four zeros.
TEST(NumberFieldTest, FromTenOnEighteenSignificantDigitsAreWritten) {
  static const NumberCase cases[] = {
      // 2^60 = 1152921504606846976: the 19th digit 6 raises the 18th.
      {0x1p60, 1, "1152921504606846980.0"},
      // 2^70 = 1180591620717411303424.
      {0x1p70, 1, "1180591620717411300000.0"},
      {0x1p70, 0, "1180591620717411300000"},
      // 2^119 = 664613997892457936451903530140172288, the largest power of
      // two written without exponent.
      {0x1p119, 1, "664613997892457936000000000000000000.0"},
  };
  expectFields(cases, std::size(cases));
}

// Rounding can add a digit to the integer part, so 9.96 widens to 10.0 and 12345678.96 overflows
// the nine-character width.
TEST(NumberFieldTest, CarriesLeftward) {
  static const NumberCase cases[] = {
      {9.96, 1, "     10.0"},
      {-9.96, 1, "    -10.0"},
      {99.95, 1, "    100.0"},  // held as 99.950000000000002842...
      {9.5, 0, "       10"},
      // Held as 12345678.960000000894...: the carry makes the text 10 long.
      {12345678.96, 1, "12345679.0"},
      {0.96, 1, "      1.0"},
  };
  expectFields(cases, std::size(cases));
}

// A negative input keeps its minus sign even when it rounds to zero, and -0.0 itself is written as
// -0.0 or -0.
TEST(NumberFieldTest, NegativeValuesKeepTheirSign) {
  static const NumberCase cases[] = {
      {-0.04, 1, "     -0.0"},
      {-0.0, 1, "     -0.0"},
      {-0.0, 0, "       -0"},
      {-0.4, 0, "       -0"},
      {-1e-300, 1, "     -0.0"},
      {-std::numeric_limits<double>::denorm_min(), 1, "     -0.0"},
  };
  expectFields(cases, std::size(cases));
}

// Positive values far below the last decimal are written as plain zeros, never in exponent form.
TEST(NumberFieldTest, TinyValuesAreZero) {
  static const NumberCase cases[] = {
      {1e-300, 1, "      0.0"},
      {std::numeric_limits<double>::denorm_min(), 1, "      0.0"},
      {std::numeric_limits<double>::min(), 0, "        0"},
  };
  expectFields(cases, std::size(cases));
}

// 2^119 is still written in full but 2^120 is not: one sign or space, one decimal, E, a signed
// four-digit exponent, ten characters; the decimals argument does not change this form, and
// 2.25e37 stored slightly low gives 2.2.
TEST(NumberFieldTest, HugeValuesTakeTheExponentForm) {
  static const NumberCase cases[] = {
      {0x1p120, 1, " 1.3E+0036"},  // 1329227995784915872903807060280344576
      {-0x1p120, 1, "-1.3E+0036"},
      {0x1p120, 0, " 1.3E+0036"},
      {9.96e36, 1, " 1.0E+0037"},  // held as 9.95999999999999955...e36
      {9.94e36, 1, " 9.9E+0036"},
      {2.25e37, 1, " 2.2E+0037"},  // held as 2.24999999999999998...e37
      {1e100, 1, " 1.0E+0100"},
      {std::numeric_limits<double>::max(), 1, " 1.8E+0308"},
      {-std::numeric_limits<double>::max(), 0, "-1.8E+0308"},
  };
  expectFields(cases, std::size(cases));
}

// Infinities carry an explicit sign; NaN is written without one, whatever its sign bit.
TEST(NumberFieldTest, InfinitiesAndNan) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(numberField(inf, 1), "     +Inf");
  EXPECT_EQ(numberField(-inf, 1), "     -Inf");
  EXPECT_EQ(numberField(std::numeric_limits<double>::quiet_NaN(), 1), "      Nan");
  EXPECT_EQ(numberField(-std::numeric_limits<double>::quiet_NaN(), 0), "      Nan");
}

// Each field goes straight after the existing text; the left padding is the only separator between
// fields.
TEST(NumberFieldTest, AppendsToTheLine) {
  std::string line = "x";
  appendNumberField(line, 1990.0, 0);
  appendNumberField(line, 1.0, 0);
  appendNumberField(line, -0.25, 1);
  appendNumberField(line, 9999.0, 1);
  EXPECT_EQ(line, "x     1990        1     -0.3   9999.0");
}

// Integers are padded to nine characters and never cut; INT_MIN needs all eleven.
TEST(IntegerFieldTest, RightAlignsAndIsNeverCut) {
  static const struct {
    int value;
    const char* field;
  } cases[] = {
      {1, "        1"},
      {12, "       12"},
      {0, "        0"},
      {-5, "       -5"},
      {123456789, "123456789"},
      {1234567890, "1234567890"},
      {std::numeric_limits<int>::min(), "-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(integerField(c.value), c.field) << c.value;
}

TEST(IntegerFieldTest, AppendsToTheLine) {
  std::string line = "     t max";
  // Twelve nine-character fields after the ten-character label give 10 + 12 * 9 = 118; month 1
  // starts at offset 10, month 11 at 10 + 10 * 9 = 100.
  for (int month = 1; month <= 12; ++month) appendIntegerField(line, month);
  EXPECT_EQ(line.size(), 118u);
  EXPECT_EQ(line.substr(10, 18), "        1        2");
  EXPECT_EQ(line.substr(100), "       11       12");
}

}  // namespace
}  // namespace meteotab
