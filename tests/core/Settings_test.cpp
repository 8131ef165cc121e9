/*
 * Checks the settings store: the globals that LoadSettings fills from a wxConfigBase and
 * SaveSettings writes back, their defaults, and their clamping when a file is hand-edited. It also
 * covers the three values held by a document, which pass through a getter and setter installed
 * with SetDocumentSettingsLink. The kOptions table names each option with its key, its default and
 * another valid value, and Get, Set and Show reach the globals through std::variant pointers. The
 * SettingsTest fixture resets the globals and drops the link around each test, because every test
 * changes shared state. Configs come from memory or from real files in temporary folders,
 * including a failed commit and an unreadable file.
 */
#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

#include "core/CMyFilePath.h"
#include "core/Settings.h"
#include "platform/AtomicFile.h"
#include "platform/StringTable.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/UiRecorder.h"

namespace fs = std::filesystem;

namespace {

using Target = std::variant<bool*, int*, double*, std::wstring*, COLORREF*>;
using Value = std::variant<bool, int, double, std::wstring, COLORREF>;

// Every saved option by its name in the file, written out here by hand so that a typo in the
// store's names, a swapped type or a wrong default shows up.
struct Option {
  const char* key;  // "/Group/name"
  // A pointer to the global; its pointee type picks the variant alternative.
  Target target;
  // The default's type has to be the pointee type, since variants holding different alternatives
  // never compare equal; that is why iVirtualFlapHeightMM takes 1.0 and the colour default is
  // written as COLORREF(0).
  Value def;
  Value other;  // a value different from the default that passes every check
};

// Entries under /MySettings are folders and paths; FirstStart skips them in its default check
// because their first-start values are computed from the program's folder.
const Option kOptions[] = {
    {"/MyOptions/iToolbarSize", &iToolbarSize, 20, 40},
    {"/MyOptions/bUseEdgeColor", &bUseEdgeColor, true, false},
    {"/MyOptions/bSoundForPick", &bSoundForPick, false, true},
    {"/MyOptions/bZoomWheelInvert", &bZoomWheelInvert, false, true},
    {"/MyOptions/bTextureSmooth", &bTextureSmooth, true, false},
    {"/MyOptions/bSlideColorToWhite", &bSlideColorToWhite, true, false},
    {"/MyOptions/bNoPrintBrankPage", &bNoPrintBrankPage, true, false},
    {"/MyOptions/bUseAnimationForFaceCheck", &bUseAnimationForFaceCheck, true, false},
    {"/MyOptions/bSnapToGrid", &bSnapToGrid, false, true},
    {"/MyOptions/bCheckNewVersionAtStart", &bCheckNewVersionAtStart, false, true},
    {"/MyOptions/bUseOpenGLToDrawEdgeID", &bUseOpenGLToDrawEdgeID, false, true},
    {"/MyOptions/bDispPartsName", &bDispPartsName, false, true},
    {"/MyOptions/bUseMIPMAPforPrint", &bUseMIPMAPforPrint, true, false},
    {"/MyOptions/bConnectOutlineEdgesWhenOutput", &bConnectOutlineEdgesWhenOutput, true, false},
    {"/MyOptions/bApplyTransparencyToEdgeDraw", &bApplyTransparencyToEdgeDraw, false, true},
    {"/MyOptions/bPaintFlapWithNeighboringFaceInsteadOfOffsetFill",
     &bPaintFlapWithNeighboringFaceInsteadOfOffsetFill, false, true},
    {"/MyOptions/bShowAssembledSizeOnScreen", &bShowAssembledSizeOnScreen, true, false},
    {"/MyOptions/iMaxFlapBaseAngle", &iMaxFlapBaseAngle, 45, 30},
    {"/MyOptions/iFaceCheckAnimationSpeedIndex", &iFaceCheckAnimationSpeedIndex, 1, 2},
    {"/MyOptions/iPartsSeparateIndex", &iPartsSeparateIndex, 3, 7},
    {"/MyOptions/iModelViewParsSlide", &iModelViewParsSlide, 25, 80},
    {"/MyOptions/iVirtualFlapHeightMM", &iVirtualFlapHeightMM, 1.0, 2.75},
    {"/MyOptions/dGridSizeMM", &dGridSizeMM, 5.0, 0.1},
    {"/MyOptions/iLengthUnitID", &iLengthUnitID, -1, 1},
    {"/MyOptions/bDispFirstFaceNumCheckAlartDialog", &bDispFirstFaceNumCheckAlartDialog, true, false},
    {"/MyOptions/iEdgeIDfontSizePoint", &iEdgeIDfontSizePoint, 5, 12},
    {"/MyOptions/bInvertEdgeID", &bInvertEdgeID, false, true},
    {"/MyOptions/bFlapAlternate", &bFlapAlternate, false, true},
    {"/MyOptions/bLineAlpha", &bLineAlpha, true, false},
    {"/MyOptions/dLineAlphaValue", &dLineAlphaValue, 0.5, 0.7},
    {"/MyOptions/bPrintPageNumber", &bPrintPageNumber, true, false},
    {"/MyOptions/bPrintTombo", &bPrintTombo, false, true},
    {"/MyOptions/iResolutionID", &iResolutionID, 1, 3},
    {"/MyOptions/iLineWidthID", &iLineWidthID, 2, 9},
    {"/MyOptions/iLastTextLineSpaceMM", &iLastTextLineSpaceMM, 2, 5},
    {"/MyOptions/iLastTextFontSize", &iLastTextFontSize, 36, 12},
    {"/MyOptions/sLastTextFontName", &sLastTextFontName, std::wstring(), std::wstring(L"IPAゴシック \"x\" \\y")},
    {"/MyOptions/sLastTextFontColor", &sLastTextFontColor, COLORREF(0), COLORREF(0x123456)},
    {"/MyOptions/bFirstCut", &bFirstCut, true, false},
    {"/MyOptions/cutTomboType", &cutTomboType, 1, 2},
    {"/MyOptions/CutTomboSizeMM", &CutTomboSizeMM, 20.0, 12.5},
    {"/MyOptions/CutTomboLeftMM", &CutTomboLeftMM, 15.9, 10.1},
    {"/MyOptions/CutTomboRightMM", &CutTomboRightMM, 15.9, 11.2},
    {"/MyOptions/CutTomboTopMM", &CutTomboTopMM, 15.9, 12.3},
    {"/MyOptions/CutTomboButtomMM", &CutTomboButtomMM, 15.9, 13.4},
    {"/MyOptions/bCutCutline_zenta", &bCutCutline_zenta, true, false},
    {"/MyOptions/bCutMountainLine_zenta", &bCutMountainLine_zenta, true, false},
    {"/MyOptions/bCutValleyLine_zenta", &bCutValleyLine_zenta, true, false},
    {"/MyOptions/bSolidCutForFoldline_zenta", &bSolidCutForFoldline_zenta, false, true},
    {"/MySettings/sLastDataOpenedDir", &sLastDataOpenedDir, std::wstring(), std::wstring(L"/data/型紙 $HOME/")},
    {"/MySettings/sLastTextureOpenedDir", &sLastTextureOpenedDir, std::wstring(), std::wstring(L"C:\\tex\\")},
    {"/MySettings/sViewerPath", &sViewerPath, std::wstring(), std::wstring(L"/usr/bin/viewer")},
};

// Copies the global into a Value of the pointer's own alternative, so it can be compared with def
// and other.
Value Get(const Target& t) {
  return std::visit([](auto* p) -> Value { return *p; }, t);
}

// std::get throws std::bad_variant_access when the value's alternative differs from the target's
// type, so a mistyped table row stops the test.
void Set(const Target& t, const Value& v) {
  std::visit(
      [&](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        *p = std::get<T>(v);
      },
      t);
}

// Wide strings go through UTF-8 because a narrow stream cannot print a std::wstring; the other
// alternatives use operator<<.
std::string Show(const Value& v) {
  return std::visit(
      [](const auto& x) {
        std::ostringstream s;
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::wstring>) s << WideToUtf8(x);
        else s << x;
        return s.str();
      },
      v);
}

// Builds a config from text in memory, not tied to any file; environment-variable expansion is
// off, so values such as $HOME are read as written.
std::unique_ptr<wxFileConfig> MemoryConfig(const std::string& text = "") {
  wxLogNull quiet;  // hand-edited garbage lines are expected here
  wxMemoryInputStream in(text.data(), text.size());
  auto c = std::make_unique<wxFileConfig>(in);
  c->SetExpandEnvVars(false);
  return c;
}

// Returns the marker <missing> when the key is absent, so the checks can tell an absent entry from
// an empty one.
std::wstring ReadText(wxConfigBase& c, const char* key) {
  wxString s;
  if (!c.Read(key, &s)) return L"<missing>";
  return s.ToStdWstring();
}

// Reads the whole file as raw bytes, with no line-ending or text conversion.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Resets every global and drops the document link both before and after each test, because the
// options are process-wide and one test's values would otherwise reach the next.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSettingsToDefaults();
    SetDocumentSettingsLink({}, {});
  }
  void TearDown() override {
    SetDocumentSettingsLink({}, {});
    SetSettingsToDefaults();
  }

  // Every value to something other than its default.
  void SetAllOther() {
    for (const Option& o : kOptions) Set(o.target, o.other);
    // bSoftwareRendering is set true but the next-start choice false; after a reload
    // bSoftwareRendering follows the choice, as ExpectAllOtherAfterReload checks.
    bSoftwareRendering = true;
    g_softwareRenderingNextStart = false;  // chosen in the settings sheet for the next start
    bFirstLaunch = true;
    dDefaultScaleBeforeUnfold = 4.0;
    g_lastTextUsed = true;
    // Colour entries get distinct values (10 + i, 20 + i, 30 + i) so that a shifted index shows
    // up; entry 10 becomes RGB(20, 30, 40).
    for (int i = 0; i < kColorCount; ++i) g_colorTable[i] = RGB(10 + i, 20 + i, 30 + i);
    for (int i = 0; i < kCustomColorCount; ++i) iCustomColors[i] = RGB(1, 2, i);
    iCustomColorIndex = 5;
  }

  // The values the linked getter hands to a save and the setter replaces on a load, in the order
  // flap height, omit-flat-edge flag, flat-edge angle.
  DocumentHeldSettings doc_{2.5, false, 170};
  // The lambdas capture this, so the link has to be dropped before the fixture goes away; TearDown
  // does that.
  void LinkDocument() {
    SetDocumentSettingsLink([this] { return doc_; }, [this](const DocumentHeldSettings& d) { doc_ = d; });
  }

  // After a save and a load every table entry holds its other value; the lines below list the
  // values that come back differently from what SetAllOther set.
  void ExpectAllOtherAfterReload() {
    for (const Option& o : kOptions) {
      EXPECT_EQ(Get(o.target), o.other) << o.key << " = " << Show(Get(o.target));
    }
    EXPECT_FALSE(bFirstLaunch);                          // saved as 0
    EXPECT_FALSE(bSoftwareRendering);                    // the choice for the next start
    EXPECT_FALSE(g_softwareRenderingNextStart);
    EXPECT_DOUBLE_EQ(dDefaultScaleBeforeUnfold, 1.0);    // never saved
    EXPECT_TRUE(bLoadLastTextInfo);
    EXPECT_EQ(g_colorTable[0], kDefaultColorTable[0]);   // saved, never read
    for (int i = 1; i < kColorCount; ++i) EXPECT_EQ(g_colorTable[i], RGB(10 + i, 20 + i, 30 + i)) << i;
    // Custom colours and their index are written, as ExpectSavedForm shows, yet read back as
    // 0xFFFFFF and 0.
    for (int i = 0; i < kCustomColorCount; ++i) EXPECT_EQ(iCustomColors[i], 0xFFFFFFu) << i;
    EXPECT_EQ(iCustomColorIndex, 0);
    // A tool-bar size was in the file, so the saved tool-bar layout is restored.
    EXPECT_TRUE(g_restoreToolbarLayout);
  }

  // Spot checks of the written text. Booleans appear as 0 and 1 and doubles in their shortest
  // form. The font colour 0x123456 appears as the decimal 1193046, and the document values are
  // taken from doc_ through the link.
  void ExpectSavedForm(wxConfigBase& c) {
    EXPECT_EQ(ReadText(c, "/MyOptions/iToolbarSize"), L"40");
    EXPECT_EQ(ReadText(c, "/MyOptions/bUseEdgeColor"), L"0");
    EXPECT_EQ(ReadText(c, "/MyOptions/bSoftwareRendering"), L"0");
    EXPECT_EQ(ReadText(c, "/MyOptions/bFirstLaunch"), L"0");
    EXPECT_EQ(ReadText(c, "/MyOptions/dGridSizeMM"), L"0.1");
    EXPECT_EQ(ReadText(c, "/MyOptions/iVirtualFlapHeightMM"), L"2.75");
    EXPECT_EQ(ReadText(c, "/MyOptions/sLastTextFontColor"), L"1193046");
    EXPECT_EQ(ReadText(c, "/MyOptions/bLoadLastTextInfo"), L"1");
    EXPECT_EQ(ReadText(c, "/MyOptions/dDefaultScaleBeforeUnfold"), L"<missing>");
    EXPECT_EQ(ReadText(c, "/MyOptions/dDefaultFlapHeightMM"), L"2.5");
    EXPECT_EQ(ReadText(c, "/MyOptions/bOmitFlatEdge"), L"0");
    EXPECT_EQ(ReadText(c, "/MyOptions/iFlatEdgeAngle"), L"170");
    EXPECT_EQ(ReadText(c, "/MyOptions/color_0"), std::to_wstring(RGB(10, 20, 30)));
    EXPECT_EQ(ReadText(c, "/MyOptions/color_10"), std::to_wstring(RGB(20, 30, 40)));
    EXPECT_EQ(ReadText(c, "/MyOptions/iCustomColors15"), std::to_wstring(RGB(1, 2, 15)));
    EXPECT_EQ(ReadText(c, "/MyOptions/iCustomColorIndex"), L"5");
    EXPECT_EQ(ReadText(c, "/MySettings/sLastDataOpenedDir"), L"/data/型紙 $HOME/");
  }
};

// Checks the globals as SetSettingsToDefaults leaves them, and the default colour table entry by
// entry.
TEST_F(SettingsTest, DefaultsBeforeTheLoad) {
  for (const Option& o : kOptions) EXPECT_EQ(Get(o.target), o.def) << o.key;
  EXPECT_TRUE(bFirstLaunch);
  EXPECT_TRUE(bSoftwareRendering);
  EXPECT_FALSE(bLoadLastTextInfo);
  EXPECT_DOUBLE_EQ(dDefaultScaleBeforeUnfold, 1.0);
  const COLORREF defaults[] = {RGB(255, 255, 255), RGB(0, 0, 255), RGB(0, 255, 255), RGB(255, 0, 0),
                               RGB(255, 100, 0),   RGB(217, 217, 0), RGB(255, 0, 0),  RGB(255, 255, 255),
                               RGB(220, 220, 200), RGB(255, 0, 0),   RGB(0, 0, 0)};
  for (int i = 0; i < kColorCount; ++i) {
    EXPECT_EQ(kDefaultColorTable[i], defaults[i]) << i;
    EXPECT_EQ(g_colorTable[i], defaults[i]) << i;
  }
  EXPECT_EQ(kDefaultColorTable[kColorMountainEdge], 0xFF0000u);  // 0x00BBGGRR
  EXPECT_FALSE(g_settingsReset || g_resetToolbarLayout || g_lastTextUsed);
}

// A round trip through a config in memory. doc_ is cleared before the load, so the three document
// values can only come back through the link's setter.
TEST_F(SettingsTest, WholeTableRoundTripsThroughMemory) {
  LinkDocument();
  SetAllOther();
  auto config = MemoryConfig();
  ASSERT_TRUE(SaveSettings(*config));
  ExpectSavedForm(*config);
  // The custom colour names carry no line feed.
  EXPECT_FALSE(config->HasEntry("/MyOptions/iCustomColors3\n"));

  SetSettingsToDefaults();
  doc_ = DocumentHeldSettings();
  LoadSettings(*config);
  ExpectAllOtherAfterReload();
  EXPECT_DOUBLE_EQ(doc_.defaultFlapHeightMM, 2.5);
  EXPECT_FALSE(doc_.omitFlatEdge);
  EXPECT_EQ(doc_.flatEdgeAngle, 170);
}

TEST_F(SettingsTest, WholeTableRoundTripsThroughTheFile) {
  TempFolder dir("tv_settings_");
  // The sub folder does not exist yet, so this also covers saving into a missing folder.
  std::wstring path = Utf8ToWide((dir.path() / "sub" / "settings.ini").string());
  LinkDocument();
  SetAllOther();
  {
    std::unique_ptr<wxFileConfig> config = OpenSettingsFile(path);
    config->Write("/Window/left", 12L);  // the shell's sections live in the same file
    ASSERT_TRUE(SaveSettings(*config));
    ExpectSavedForm(*config);
  }
  // The file is read only after the config's scope has ended.
  std::string text = ReadFile(WideToUtf8(path));
  EXPECT_NE(text.find("[MyOptions]"), std::string::npos);
  EXPECT_NE(text.find("[MySettings]"), std::string::npos);

  SetSettingsToDefaults();
  doc_ = DocumentHeldSettings();
  std::unique_ptr<wxFileConfig> config = OpenSettingsFile(path);
  LoadSettings(*config);
  ExpectAllOtherAfterReload();
  EXPECT_EQ(doc_.flatEdgeAngle, 170);
  EXPECT_EQ(config->ReadLong("/Window/left", 0), 12);
}

TEST_F(SettingsTest, FirstStart) {
  // An empty config stands for a first start: options keep their defaults and the folders are
  // computed from the program's location.
  auto config = MemoryConfig();
  LoadSettings(*config);
  for (const Option& o : kOptions) {
    if (std::string(o.key).rfind("/MySettings/", 0) == 0) continue;
    EXPECT_EQ(Get(o.target), o.def) << o.key;
  }
  std::wstring module = CMyFilePath::GetModuleFolder();
  EXPECT_EQ(sLastDataOpenedDir, CMyFilePath::FindDataFolder(L"sample_data"));
  EXPECT_EQ(sLastTextureOpenedDir, sLastDataOpenedDir);
  EXPECT_EQ(sViewerPath, module + L"../viewer/tavelund_viewer4");
  EXPECT_TRUE(bFirstLaunch);
  EXPECT_TRUE(g_softwareRenderingNextStart);
  EXPECT_FALSE(g_restoreToolbarLayout);  // no tool-bar size: no saved layout to restore
  // With no saved options, the render seeds are filled with fixed starting values.
  EXPECT_TRUE(g_renderSettingSeeds.seeded);
  EXPECT_EQ(g_renderSettingSeeds.separation, 3);
  EXPECT_EQ(g_renderSettingSeeds.fieldOfView, 25);
  EXPECT_EQ(g_renderSettingSeeds.edgeMode, 0);
  EXPECT_EQ(g_renderSettingSeeds.lighting, 0);

  // The first close writes the options with bFirstLaunch 0, and no last-text values.
  ASSERT_TRUE(SaveSettings(*config));
  EXPECT_EQ(ReadText(*config, "/MyOptions/bFirstLaunch"), L"0");
  // The tool-bar size is saved even at its default of 20, so the next load finds it and restores
  // the layout.
  EXPECT_EQ(ReadText(*config, "/MyOptions/iToolbarSize"), L"20");
  for (const char* key : {"/MyOptions/bLoadLastTextInfo", "/MyOptions/iLastTextFontSize",
                          "/MyOptions/sLastTextFontName", "/MyOptions/sLastTextFontColor",
                          "/MyOptions/iLastTextLineSpaceMM"})
    EXPECT_FALSE(config->HasEntry(key)) << key;

  // The reload finds a saved file, so it is no longer the first start.
  SetSettingsToDefaults();
  LoadSettings(*config);
  EXPECT_FALSE(bFirstLaunch);
  EXPECT_TRUE(g_restoreToolbarLayout);
}

TEST_F(SettingsTest, ResetWritesFoldersButNoOptions) {
  // The memory text holds a window section and a tool-bar layout section, which the reset keeps or
  // drops.
  auto config = MemoryConfig("[Window]\nleft=3\n[ControlBars/State]\nx=1\n");
  iToolbarSize = 40;
  sViewerPath = L"/opt/v";
  // With g_settingsReset set, the save writes the /MySettings folders and paths and no /MyOptions
  // group at all.
  g_settingsReset = true;
  ASSERT_TRUE(SaveSettings(*config));
  EXPECT_EQ(ReadText(*config, "/MySettings/sViewerPath"), L"/opt/v");
  EXPECT_FALSE(config->HasGroup("/MyOptions"));
  EXPECT_TRUE(config->HasGroup("/ControlBars"));  // only the tool-bar size change drops it

  // g_resetToolbarLayout also removes the tool-bar layout group, while the window section stays.
  g_resetToolbarLayout = true;
  ASSERT_TRUE(SaveSettings(*config));
  EXPECT_FALSE(config->HasGroup("/ControlBars"));
  EXPECT_TRUE(config->HasEntry("/Window/left"));
}

TEST_F(SettingsTest, LastTextIsReadOnlyWhenItsSwitchIsSetAndKeptWhenUnused) {
  const std::string saved =
      "[MyOptions]\niLastTextFontSize=20\nsLastTextFontName=Mincho\nsLastTextFontColor=255\n"
      "iLastTextLineSpaceMM=4\n";
  {
    // The last-text values are present but bLoadLastTextInfo is not, so this load keeps the
    // defaults 36 and empty.
    auto config = MemoryConfig(saved);
    LoadSettings(*config);
    EXPECT_EQ(iLastTextFontSize, 36);
    EXPECT_EQ(sLastTextFontName, L"");
  }
  auto config = MemoryConfig(saved + "bLoadLastTextInfo=1\n");
  LoadSettings(*config);
  EXPECT_TRUE(bLoadLastTextInfo);
  EXPECT_EQ(iLastTextFontSize, 20);
  EXPECT_EQ(sLastTextFontName, L"Mincho");
  EXPECT_EQ(sLastTextFontColor, 255u);
  EXPECT_EQ(iLastTextLineSpaceMM, 4);

  // Not confirmed in this run: the saved values stay as the file has them.
  iLastTextFontSize = 99;
  ASSERT_TRUE(SaveSettings(*config));
  EXPECT_EQ(ReadText(*config, "/MyOptions/iLastTextFontSize"), L"20");
  EXPECT_EQ(ReadText(*config, "/MyOptions/bLoadLastTextInfo"), L"1");
}

TEST_F(SettingsTest, DocumentValuesWaitForTheLink) {
  // The document values are loaded while no link is installed; installing a link then calls its
  // setter at once with them.
  auto config = MemoryConfig("[MyOptions]\ndDefaultFlapHeightMM=4.5\nbOmitFlatEdge=0\niFlatEdgeAngle=160\n");
  LoadSettings(*config);
  DocumentHeldSettings seen;
  bool written = false;
  SetDocumentSettingsLink([] { return DocumentHeldSettings{7.0, true, 150}; },
                          [&](const DocumentHeldSettings& d) { seen = d, written = true; });
  ASSERT_TRUE(written);
  EXPECT_DOUBLE_EQ(seen.defaultFlapHeightMM, 4.5);
  EXPECT_FALSE(seen.omitFlatEdge);
  EXPECT_EQ(seen.flatEdgeAngle, 160);

  // The save takes the document that is current at close.
  ASSERT_TRUE(SaveSettings(*config));
  // The save asks the getter, so 7.0 is written in its shortest form, 7, and true as 1.
  EXPECT_EQ(ReadText(*config, "/MyOptions/dDefaultFlapHeightMM"), L"7");
  EXPECT_EQ(ReadText(*config, "/MyOptions/bOmitFlatEdge"), L"1");
  EXPECT_EQ(ReadText(*config, "/MyOptions/iFlatEdgeAngle"), L"150");
}

// One value of a hand-edited file and what the global holds after the load.
struct GarbageCase {
  const char* name;
  const char* text;
  Target target;
  Value expected;
};

TEST_F(SettingsTest, GarbageKeepsDefaultsAndIndexesAreClamped) {
  // Each case loads one line and checks a single global. Indexes out of range are clamped to the
  // nearest end (iResolutionID 7 becomes 3 and -2 becomes 0; iLengthUnitID spans -1 to 1). Text
  // that is not a whole number in range, a non-finite or non-positive size, an alpha above 1 or a
  // colour outside 0 to 0xFFFFFF leaves the default.
  const GarbageCase cases[] = {
      {"iResolutionID", "7", &iResolutionID, 3},
      {"iResolutionID", "-2", &iResolutionID, 0},
      {"iLineWidthID", "12", &iLineWidthID, 9},
      {"cutTomboType", "5", &cutTomboType, 2},
      {"cutTomboType", "-1", &cutTomboType, 0},
      {"iLengthUnitID", "9", &iLengthUnitID, 1},
      {"iLengthUnitID", "-5", &iLengthUnitID, -1},
      {"iPartsSeparateIndex", "20", &iPartsSeparateIndex, 9},
      {"iModelViewParsSlide", "1000", &iModelViewParsSlide, 100},
      {"iToolbarSize", "12abc", &iToolbarSize, 20},
      {"iToolbarSize", "99999999999", &iToolbarSize, 20},
      {"iToolbarSize", "3.5", &iToolbarSize, 20},
      {"iToolbarSize", "", &iToolbarSize, 20},
      {"dGridSizeMM", "nan", &dGridSizeMM, 5.0},
      {"dGridSizeMM", "inf", &dGridSizeMM, 5.0},
      {"dGridSizeMM", "-1", &dGridSizeMM, 5.0},
      {"dGridSizeMM", "0", &dGridSizeMM, 5.0},
      {"dGridSizeMM", "abc", &dGridSizeMM, 5.0},
      {"dGridSizeMM", "2,5", &dGridSizeMM, 5.0},  // numbers are in the C locale
      {"dGridSizeMM", "2.5", &dGridSizeMM, 2.5},
      {"iVirtualFlapHeightMM", "-0.5", &iVirtualFlapHeightMM, 1.0},
      {"dLineAlphaValue", "1.5", &dLineAlphaValue, 0.5},
      {"dLineAlphaValue", "0", &dLineAlphaValue, 0.0},
      {"CutTomboSizeMM", "0", &CutTomboSizeMM, 20.0},
      {"CutTomboLeftMM", "1e308", &CutTomboLeftMM, 15.9},
      {"iEdgeIDfontSizePoint", "0", &iEdgeIDfontSizePoint, 5},
      {"bLineAlpha", "yes", &bLineAlpha, true},
      {"bLineAlpha", "0", &bLineAlpha, false},
      {"bSnapToGrid", "2", &bSnapToGrid, true},  // any non-zero number is true
      {"color_3", "-1", &g_colorTable[3], kDefaultColorTable[3]},
      {"color_3", "16777216", &g_colorTable[3], kDefaultColorTable[3]},
      {"color_3", "255", &g_colorTable[3], COLORREF(255)},
      {"color_0", "255", &g_colorTable[0], kDefaultColorTable[0]},
      {"iCustomColors2", "255", &iCustomColors[2], COLORREF(0xFFFFFF)},
      {"dDefaultScaleBeforeUnfold", "2", &dDefaultScaleBeforeUnfold, 2.0},
  };
  // color_0 and the custom colours are not taken from the file, while dDefaultScaleBeforeUnfold is
  // read even though saves leave it out.
  for (const GarbageCase& c : cases) {
    // Each case starts from defaults so one case's value cannot carry into the next.
    SetSettingsToDefaults();
    auto config = MemoryConfig(std::string("[MyOptions]\n") + c.name + "=" + c.text + "\n");
    LoadSettings(*config);
    EXPECT_EQ(Get(c.target), c.expected) << c.name << "=" << c.text << " gave " << Show(Get(c.target));
  }
}

TEST_F(SettingsTest, GarbageDocumentValuesAndTextsKeepDefaults) {
  LinkDocument();
  doc_ = DocumentHeldSettings();
  // The document values given are out of range or unreadable and end as 3.0, 175 and true. The
  // line with no equals sign is skipped without losing the next entry, and the 5000-character
  // viewer path is refused in favour of the computed default.
  auto config = MemoryConfig(
      "[MyOptions]\ndDefaultFlapHeightMM=-3\niFlatEdgeAngle=400\nbOmitFlatEdge=x\n"
      "this line is not a value\niToolbarSize=40\n"
      "[MySettings]\nsViewerPath=" +
      std::string(5000, 'v') + "\nsLastDataOpenedDir=$HOME/data\n");
  LoadSettings(*config);
  EXPECT_DOUBLE_EQ(doc_.defaultFlapHeightMM, 3.0);
  EXPECT_EQ(doc_.flatEdgeAngle, 175);
  EXPECT_TRUE(doc_.omitFlatEdge);
  EXPECT_EQ(iToolbarSize, 40);
  EXPECT_EQ(sViewerPath, CMyFilePath::GetModuleFolder() + L"../viewer/tavelund_viewer4");
  EXPECT_EQ(sLastDataOpenedDir, L"$HOME/data");  // no variable expansion
}

TEST_F(SettingsTest, FailedSaveLeavesTheOldFileAndIsReported) {
  TempFolder dir("tv_settings_");
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  std::string savedXdg = oldXdg ? oldXdg : "";
  // XDG_CONFIG_HOME points the settings path into the temporary folder, so the saves below write
  // there and not into the user's own settings.
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  std::wstring path = SettingsFilePath();
  EXPECT_EQ(path, Utf8ToWide(dir.path().string()) + L"/kelvoria/" + LoadResString(57344) + L".ini");

  // The recorder collects the messages the save shows, so their count and text can be checked.
  ScopedUiRecorder ui;
  iToolbarSize = 40;
  ASSERT_TRUE(SaveSettings());  // creates the folder and the file
  std::string before = ReadFile(WideToUtf8(path));
  EXPECT_NE(before.find("iToolbarSize=40"), std::string::npos);

  iToolbarSize = 20;
  // The next atomic commit fails: the save reports false, the old file is unchanged and exactly
  // one message is shown.
  atomic_file_testing::FailNextCommit();
  EXPECT_FALSE(SaveSettings());
  EXPECT_EQ(ReadFile(WideToUtf8(path)), before);
  ASSERT_EQ(ui->messages().size(), 1u);
  EXPECT_EQ(ui->messages()[0].text, LoadResString(227));

  // A settings file that cannot be read is never replaced.
  fs::remove(WideToUtf8(path));
  // A folder where the file should be makes the settings unreadable; the save then refuses and the
  // folder stays.
  fs::create_directory(WideToUtf8(path));
  {
    std::unique_ptr<wxFileConfig> config = OpenSettingsFile(path);
    EXPECT_FALSE(SaveSettings(*config));
  }
  EXPECT_TRUE(fs::is_directory(WideToUtf8(path)));

  // The environment goes back as it was, unset if it was unset.
  if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace

namespace {

TEST_F(SettingsTest, FileWithBrokenTextStillLoads) {
  TempFolder dir("tv_settings_");
  fs::path file = dir.path() / "s.ini";
  // Bytes that are not valid UTF-8, before the group and inside a value, do not stop later entries
  // from loading.
  std::ofstream(file, std::ios::binary) << "\x80\x81 junk \xC3\n[MyOptions]\niToolbarSize=40\nsLastTextFontName=\xE3\x81\n";
  std::unique_ptr<wxFileConfig> config = OpenSettingsFile(Utf8ToWide(file.string()));
  LoadSettings(*config);
  EXPECT_EQ(iToolbarSize, 40);
}

}  // namespace

namespace {

// Counts the wx assertions raised during the load and save, through the handler installed below.
int g_assertions = 0;
void CountAssertion(const wxString&, int, const wxString&, const wxString&, const wxString&) { ++g_assertions; }

// A hand-edited file with an empty key, a line in Latin-1, a NUL byte and a plus sign: every
// readable value after them is read, no assertion fires, and the file written at close holds
// the Japanese text as it was and no broken entry.
TEST_F(SettingsTest, HandEditedFileNeverBlocksOrLosesValues) {
  TempFolder dir("tv_settings_");
  fs::path file = dir.path() / "s.ini";
  const std::string japanese = "/data/型紙";
  {
    std::ofstream out(file, std::ios::binary);
    // Lines with an empty key come before any group, the font name is Latin-1, and the bSnapToGrid
    // line ends in a NUL byte. CRLF line ends and plus-signed numbers follow.
    out << "=x\n  = y\n[MySettings]\nsLastDataOpenedDir=" << japanese << "\n[MyOptions]\n"
        << "sLastTextFontName=Caf\xE9\n"  // Latin-1: not UTF-8
        << "iToolbarSize=40\n"
        << "bSnapToGrid=1";
    out.write("\0", 1);
    out << "\r\niModelViewParsSlide=+80\r\ndGridSizeMM=+20\niPartsSeparateIndex=7\n";
  }
  // The previous handler is put back once the load and save are done.
  wxAssertHandler_t previous = wxSetAssertHandler(CountAssertion);
  g_assertions = 0;
  {
    std::unique_ptr<wxFileConfig> config = OpenSettingsFile(Utf8ToWide(file.string()));
    LoadSettings(*config);
    EXPECT_EQ(g_assertions, 0);
    EXPECT_EQ(sLastDataOpenedDir, Utf8ToWide(japanese));
    EXPECT_EQ(iToolbarSize, 40);
    EXPECT_FALSE(bSnapToGrid);  // its line holds the NUL
    EXPECT_EQ(iModelViewParsSlide, 80);
    EXPECT_DOUBLE_EQ(dGridSizeMM, 20.0);
    EXPECT_EQ(iPartsSeparateIndex, 7);
    ASSERT_TRUE(SaveSettings(*config));
  }
  wxSetAssertHandler(previous);
  const std::string saved = ReadFile(file);
  EXPECT_NE(saved.find("sLastDataOpenedDir=" + japanese + "\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("iPartsSeparateIndex=7"), std::string::npos);
  // No saved line, the first one included, starts with an equals sign, so the empty keys were not
  // written back.
  EXPECT_EQ(saved.find("\n="), std::string::npos) << saved;
  EXPECT_NE(saved.rfind("=", 0), 0u);
  EXPECT_TRUE(IsValidUtf8(saved.data(), saved.size()));
}

// Values checked only as positive are held in bounds, so that nothing later loops on them.
TEST_F(SettingsTest, PositiveValuesAreBounded) {
  LinkDocument();
  // Values past their bounds are clamped instead of refused: grid size to 0.1 .. 1000, virtual
  // flap height to 0.1 .. 100 and scale before unfold to at most 1e6. A leading plus is accepted,
  // but +-2 is not a number and leaves 5.0.
  const GarbageCase cases[] = {
      {"dGridSizeMM", "1e300", &dGridSizeMM, 1000.0},
      {"dGridSizeMM", "1e-300", &dGridSizeMM, 0.1},
      {"dGridSizeMM", "+2.5", &dGridSizeMM, 2.5},
      {"dGridSizeMM", "+-2", &dGridSizeMM, 5.0},
      {"iVirtualFlapHeightMM", "1e9", &iVirtualFlapHeightMM, 100.0},
      {"iVirtualFlapHeightMM", "0.001", &iVirtualFlapHeightMM, 0.1},
      {"dDefaultScaleBeforeUnfold", "1e200", &dDefaultScaleBeforeUnfold, 1e6},
      {"iToolbarSize", "+40", &iToolbarSize, 40},
  };
  for (const GarbageCase& c : cases) {
    SetSettingsToDefaults();
    auto config = MemoryConfig(std::string("[MyOptions]\n") + c.name + "=" + c.text + "\n");
    LoadSettings(*config);
    EXPECT_EQ(Get(c.target), c.expected) << c.name << "=" << c.text << " gave " << Show(Get(c.target));
  }
  doc_ = DocumentHeldSettings();
  // The document flap height is bounded too: 5e7 reaches the setter as 1000.
  auto config = MemoryConfig("[MyOptions]\ndDefaultFlapHeightMM=5e7\n");
  LoadSettings(*config);
  EXPECT_DOUBLE_EQ(doc_.defaultFlapHeightMM, 1000.0);
}

}  // namespace
