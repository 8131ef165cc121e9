// The one parser of numbers typed into dialog fields, and the field formats.

#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "platform/DialogNumber.h"

namespace {

TEST(DialogNumber, LeadingNumberOrZeroAndNothingNotFinite) {
  struct Row {
    const wchar_t* text;
    double value;
  };
  const Row rows[] = {
      {L"61", 61},          {L"  12.5mm", 12.5},  {L"-3.25", -3.25}, {L"+4", 4},     {L".5", 0.5},
      {L"5.", 5},           {L"1e3", 1000},       {L"2E-2x", 0.02},  {L"1.2.3", 1.2}, {L"12-3", 12},
      {L"", 0},             {L"abc", 0},          {L"-", 0},         {L"e5", 0},      {L"--1", 0},
      {L"1e999", 0},        {L"-1e999", 0},       {L"inf", 0},       {L"nan", 0},     {L"0x10", 0},
      {L"\t7\n", 7},        {L"１２", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(ParseDialogNumber(r.text), r.value) << '"' << testing::PrintToString(std::wstring(r.text)) << '"';
}

TEST(DialogNumber, FormatsInTheCLocale) {
  EXPECT_EQ(FormatDialogNumber("%.6f", 20.0), L"20.000000");
  EXPECT_EQ(FormatDialogNumber("%.2f", 1.0 / 3.0), L"0.33");
  EXPECT_EQ(FormatDialogNumber("%.2f", std::numeric_limits<double>::infinity()), L"0.00");
  // A value held to 1e40 prints as 41 digits plus ".00", which makes 44 characters.
  EXPECT_EQ(FormatDialogNumber("%.2f", 1e300).size(), 44u);  // held to 1e40, never cut short
  EXPECT_EQ(FormatDialogInt(-7), L"-7");
  struct Row {
    double value;
    int rounded;
  };
  // Halves round up (29.5 gives 30), values outside int are clamped to INT_MAX or INT_MIN, and NaN
  // gives 0.
  const Row rows[] = {{29.5, 30}, {29.49, 29}, {0.0, 0}, {-0.4, 0}, {1e12, INT_MAX}, {-1e12, INT_MIN}};
  for (const Row& r : rows) EXPECT_EQ(RoundForDialog(r.value), r.rounded) << r.value;
  EXPECT_EQ(RoundForDialog(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
