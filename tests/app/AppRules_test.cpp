/*
 * Tests application rules that need no window: status texts, progress percentages, command-line
 * paths and files, font name lists, file filters and the embedded pictures. Each test passes plain
 * values to a free function and compares the string or number it returns. The command-line file
 * test builds a real folder whose entries have chosen permissions.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "app/CMainFrame.h"
#include "app/CModelviewerApp.h"
#include "app/CProgressWnd.h"
#include "app/ResourceImages.h"
#include "app/StatusText.h"
#include "app/WxUiServices.h"
#include "platform/StringTable.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"

namespace fs = std::filesystem;

namespace {

TEST(StatusText, AssembledSizeInMillimetresAndInches) {
  StatusInputs in;
  in.hasModel = true;
  in.extentX = 100;
  in.extentY = 50;
  in.extentZ = 20;
  in.patternScale = 2;
  // H comes from extentY, W from extentX and D from extentZ, each times patternScale: 50·2, 100·2,
  // 20·2.
  EXPECT_EQ(AssembledSizeText(in), L"H100mm W200mm D40mm");
  in.lengthUnit = 1;
  // Inches are millimetres divided by 25.4 with two decimals: 100/25.4 = 3.937 shows as 3.94.
  EXPECT_EQ(AssembledSizeText(in), L"H3.94in W7.87in D1.57in");
  // During a print preview the print magnification applies too.
  in.lengthUnit = 0;
  in.inPrintPreview = true;
  in.printScale = 0.5;
  EXPECT_EQ(AssembledSizeText(in), L"H50mm W100mm D20mm");
  // Values are rounded half up.
  in.inPrintPreview = false;
  in.extentX = 10.24;
  // Only W changes: 10.24·2 = 20.48 shows as 20.
  EXPECT_EQ(AssembledSizeText(in), L"H100mm W20mm D40mm");
  in.hasModel = false;
  EXPECT_EQ(AssembledSizeText(in), L"");
}

TEST(StatusText, AssembledSizeOfFarOffOrMissingExtents) {
  // A model without shown vertices has infinite extents; coordinates from a file may be huge.
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double extent, scale;
    int unit;
    std::wstring text;
  };
  char inches[400];
  // Inch values are not clamped, so the expected text uses the same %.2f formatting; 1e40/25.4 has
  // about 39 integer digits, well inside the buffer.
  std::snprintf(inches, sizeof inches, "%.2f", 1e40 / 25.4);
  const std::wstring wide(inches, inches + std::strlen(inches));
  // Millimetres clamp to the int range: −inf gives INT_MIN, −inf·−1 and 1e12 give INT_MAX, and NaN
  // gives 0. In inches, −inf prints as "-inf" followed by the unit, hence "-infin".
  const Case cases[] = {
      {-inf, 1, 0, L"H-2147483648mm W-2147483648mm D-2147483648mm"},
      {-inf, -1, 0, L"H2147483647mm W2147483647mm D2147483647mm"},
      {1e12, 1, 0, L"H2147483647mm W2147483647mm D2147483647mm"},
      {std::nan(""), 1, 0, L"H0mm W0mm D0mm"},
      {1e40, 1, 1, L"H" + wide + L"in W" + wide + L"in D" + wide + L"in"},
      {-inf, 1, 1, L"H-infin W-infin D-infin"},
  };
  for (const Case& c : cases) {
    StatusInputs in;
    in.hasModel = true;
    in.extentX = in.extentY = in.extentZ = c.extent;
    in.patternScale = c.scale;
    in.lengthUnit = c.unit;
    EXPECT_EQ(AssembledSizeText(in), c.text) << c.extent << " x " << c.scale;
  }
}

TEST(StatusText, IdleTextFollowsModelAndPattern) {
  StatusInputs in;
  EXPECT_EQ(IdleStatusText(in), LoadResString(259));
  in.hasModel = true;
  EXPECT_EQ(IdleStatusText(in), L"");
  in.hasSheet = true;
  EXPECT_EQ(IdleStatusText(in), LoadResString(260));
}

TEST(ProgressWindow, PercentAndCaption) {
  struct Case { int pos, lower, upper, percent; };
  // The expected values fit pos·100/(upper−lower), truncated and capped at 100: 15 in 10..20 gives
  // 150, capped to 100; 1 in 0..3 gives 33.
  const Case cases[] = {
      {0, 0, 100, 0},   {42, 0, 100, 42}, {150, 0, 100, 100},  // beyond the end: 100
      {5, 0, 0, 0},     {5, 10, 0, 0},                          // empty or reversed range
      {15, 10, 20, 100},                                       // the lower bound is not subtracted
      {1, 0, 3, 33},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressPercent(c.pos, c.lower, c.upper), c.percent) << c.pos;
  EXPECT_EQ(ProgressCaption(L"Progress", 7), L"Progress [7%]");
}

TEST(Application, RecentFileRuleAndCommandLinePath) {
  for (auto [path, temporary] : {std::pair{L"/a/b.tmp.6KT", true}, {L"/a/B.TMP.6kt", true},
                                 {L".tmp.6KT", true}, {L"/a/b.tmp.6KT.tvd", false}, {L"/a/b.tvd", false}})
    EXPECT_EQ(IsTemporaryModelDocument(path), temporary) << std::wstring(path);
  EXPECT_EQ(CommandLineDocumentPath(L"\"/x/y z.tvd\""), L"/x/y z.tvd");
  EXPECT_EQ(CommandLineDocumentPath(L"\"/x/y.tvd"), L"/x/y.tv");  // no closing quote: last character lost
  EXPECT_EQ(CommandLineDocumentPath(L"\""), L"");
  EXPECT_EQ(CommandLineDocumentPath(L"/x/y.tvd"), L"/x/y.tvd");
}

// Which reason a file named on the command line gets, as an ordinary user meets it: when the
// tests run as the superuser (who reads whatever the permissions say), a child that gives up
// those rights answers.
TEST(Application, ACommandLineFileThatCannotBeOpenedIsMissingAFolderOrForbidden) {
  TempFolder dir("startup_reasons");
  std::ofstream(dir.path() / "ok.tvd") << "tvd";
  std::ofstream(dir.path() / "locked.tvd") << "tvd";
  fs::permissions(dir.path() / "locked.tvd", fs::perms::none);
  fs::create_directories(dir.path() / "closed");
  std::ofstream(dir.path() / "closed" / "inside.tvd") << "tvd";
  const std::string fifo = (dir.path() / "pipe.tvd").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const auto readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  // Set explicitly so that the umask cannot change what other users may read.
  fs::permissions(dir.path() / "ok.tvd", readable);
  fs::permissions(fifo, readable);
  // Others may pass through the folder but not list it; "closed" gets no rights at all, so nothing
  // inside it can be reached.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(dir.path() / "closed", fs::perms::none);
  struct Case {
    std::string name;
    unsigned message;
  };
  const Case cases[] = {{"ok.tvd", 0},      {"missing.tvd", 195}, {"closed", 406},
                        {"locked.tvd", 408}, {"closed/inside.tvd", 408},
                        {"pipe.tvd", 0}};  // a pipe is refused by the document's open
  for (const Case& c : cases) {
    const std::wstring path = Utf8ToWide((dir.path() / c.name).string());
    if (geteuid() == 0) {
      // As an unprivileged user: the answer comes back as the child's exit status.
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(255);
        // An exit status holds eight bits, so both sides compare message % 255. That value is
        // never 255, so a failed privilege drop can never pass for an answer. _exit leaves the
        // forked copy without running exit handlers.
        _exit(static_cast<int>(CommandLineFileProblem(path) % 255));
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(static_cast<unsigned>(WEXITSTATUS(status)), c.message % 255) << c.name;
    } else {
      EXPECT_EQ(CommandLineFileProblem(path), c.message) << c.name;
    }
  }
  // Without these rights the owner could not delete the file inside "closed".
  fs::permissions(dir.path() / "closed", fs::perms::owner_all);
}

TEST(Application, FontNamesSkipVerticalVariantsAndRepeats) {
  std::vector<std::wstring> names;
  for (const wchar_t* face : {L"IPAGothic", L"@IPAGothic", L"Liberation Sans", L"IPAGothic", L"ipagothic", L""})
    AppendFontName(names, face);
  // Names starting with "@", exact repeats and the empty name are skipped; a repeat that differs
  // only in case is kept.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"IPAGothic", L"Liberation Sans", L"ipagothic"}));
}

TEST(Application, FileFilterBecomesWildcard) {
  EXPECT_EQ(WxWildcardFromFilter(L"タベルンデザイナー ファイル (*.tvd)|*.tvd||"), L"タベルンデザイナー ファイル (*.tvd)|*.tvd");
  EXPECT_EQ(WxWildcardFromFilter(L"A|*.a|B|*.b||"), L"A|*.a|B|*.b");
}

// The pictures built into the program are the SVG files of res/icons/ (run embed.sh after
// changing one).
TEST(Resources, EmbeddedPicturesMatchTheirSvgFiles) {
  const std::filesystem::path icons =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "res" / "icons";
  auto pictures = EmbeddedPictures();
  ASSERT_EQ(pictures.size(), 27u);
  for (const EmbeddedSvg& p : pictures) {
    std::ifstream in(icons / p.name, std::ios::binary);
    ASSERT_TRUE(in) << p.name;
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), p.text) << p.name;
  }
}

}  // namespace
