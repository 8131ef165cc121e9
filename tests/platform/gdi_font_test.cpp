#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <memory>

#include "platform/gdi/DrawContext.h"
#include "platform/gdi/FontResolver.h"
#include "platform/gdi/TextLayout.h"

using namespace gdi;

namespace {

// True when the font file behind `resolved` has glyphs for every one of the characters.
bool Covers(const ResolvedFont& resolved, std::initializer_list<FcChar32> chars) {
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
      FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(resolved.file.c_str()), resolved.index, nullptr, nullptr),
      &FcPatternDestroy);
  if (!pattern) return false;
  FcCharSet* set = nullptr;
  if (FcPatternGetCharSet(pattern.get(), FC_CHARSET, 0, &set) != FcResultMatch) return false;
  for (FcChar32 c : chars)
    if (!FcCharSetHasChar(set, c)) return false;
  return true;
}

}  // namespace

TEST(GdiFontResolver, ArialResolvesToItsMetricTwin) {
  const ResolvedFont arial = ResolveFont(L"Arial");
  EXPECT_EQ(arial.family, "Liberation Sans");
  EXPECT_TRUE(std::filesystem::exists(arial.file)) << arial.file;
}

TEST(GdiFontResolver, JapaneseWindowsFacesGetJapaneseFontsOfTheirKind) {
  struct Case {
    const wchar_t* face;
    const char* kind;  // part of the family name
  };
  const Case cases[] = {
      {L"ＭＳ ゴシック", "Gothic"}, {L"MS Gothic", "Gothic"},   {L"ＭＳ Ｐゴシック", "Gothic"},
      {L"MS UI Gothic", "Gothic"}, {L"Meiryo", "Gothic"},       {L"メイリオ", "Gothic"},
      {L"ＭＳ 明朝", "Mincho"},     {L"MS Mincho", "Mincho"},   {L"ＭＳ Ｐ明朝", "Mincho"},
      {L"ＨＧ丸ゴシック", "Gothic"},  // not in the table, but written in Japanese
  };
  for (const Case& c : cases) {
    const ResolvedFont font = ResolveFont(c.face);
    SCOPED_TRACE(font.family);
    EXPECT_NE(font.family.find(c.kind), std::string::npos);
    // Hiragana, katakana and kanji all present.
    EXPECT_TRUE(Covers(font, {0x3042, 0x30AB, 0x6F22, 0x5B57}));
  }
  // Fixed and proportional faces keep their spacing.
  EXPECT_EQ(ResolveFont(L"ＭＳ ゴシック").family, "IPAGothic");
  EXPECT_EQ(ResolveFont(L"ＭＳ Ｐゴシック").family, "IPAPGothic");
}

TEST(GdiFontResolver, UnknownAndEmptyNamesStillGiveAnInstalledFont) {
  for (const wchar_t* face : {L"", L"No Such Face 12345", L"\u0001weird"}) {
    const ResolvedFont font = ResolveFont(face);
    EXPECT_FALSE(font.family.empty());
    EXPECT_TRUE(std::filesystem::exists(font.file));
  }
}

TEST(GdiFont, MulDivRoundsHalfAwayFromZeroAndRefusesNonsense) {
  struct Case {
    int a, b, c, expected;
  };
  const Case cases[] = {
      {10, 96, 72, 13},  {-10, 96, 72, -13}, {3, 1, 2, 2},          {-3, 1, 2, -2},
      {3, 1, -2, -2},    {5, 0, 3, 0},       {1, 1, 0, -1},         {0x7FFFFFFF, 2, 1, -1},
      {100000, 100000, 100000, 100000},  // the product does not fit 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

TEST(GdiFont, PointFontHeightFollowsTheDeviceResolution) {
  EXPECT_EQ(PointFont(100, L"Arial", 96).height, -13);   // 10 pt on a screen
  EXPECT_EQ(PointFont(100, L"Arial", 600).height, -83);  // 10 pt on a 600 dpi printer
  EXPECT_EQ(PointFont(140, L"ＭＳ ゴシック", 72).height, -14);
  EXPECT_EQ(PointFont(140, L"ＭＳ ゴシック", 72).faceName, L"ＭＳ ゴシック");
}

TEST(GdiFont, MeasuredCellAndWidthFollowTheHeightConvention) {
  FontSpec em100{L"Arial", -100, 0, 400};
  const Size cell = MeasureText(em100, L"Hg");
  // Arial's cell is about 1.12 em high.
  EXPECT_GE(cell.cy, 108);
  EXPECT_LE(cell.cy, 118);
  EXPECT_LT(MeasureText(em100, L"ab").cx * 2 - 2, MeasureText(em100, L"abab").cx + 1);
  EXPECT_GT(MeasureText(em100, L"abab").cx, MeasureText(em100, L"ab").cx);
  // A positive height asks for that cell height.
  FontSpec cell60{L"Arial", 60, 0, 400};
  EXPECT_NEAR(MeasureText(cell60, L"Hg").cy, 60, 1);
  // Rotation does not change the extent.
  FontSpec rotated = em100;
  rotated.escapement = 450;
  EXPECT_EQ(MeasureText(rotated, L"Hg"), cell);
  // Bold is wider.
  FontSpec bold = em100;
  bold.weight = 700;
  EXPECT_GT(MeasureText(bold, L"nnnn").cx, MeasureText(em100, L"nnnn").cx);
  // Japanese text measures with a Japanese font: a full-width character is about 1 em.
  FontSpec gothic{L"ＭＳ ゴシック", -100, 0, 400};
  EXPECT_NEAR(MeasureText(gothic, L"あいう").cx, 300, 6);
}
