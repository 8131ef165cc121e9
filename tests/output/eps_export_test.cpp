// The EPS export read back as text and rendered by Ghostscript: header and box, face and flap
// fills, joined and dashed lines, edge numbers on their edges also when the file is placed and
// scaled inside another PostScript file, empty sheets and edges of no length, failures.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ExportPatterns.h"
#include "core/material/PMmaterial.h"
#include "export_readers.h"
#include "output/ExportEPSOptions.h"
#include "output/ExporterEPS.h"
#include "platform/TempFolder.h"

using exporttest::TwoParts;
namespace fs = std::filesystem;

namespace {

constexpr double kPxPerMm = 144 / 25.4;  // Ghostscript at 144 dpi

struct EpsTest : ::testing::Test {
  TempFolder dir{"eps_test"};
  TwoParts pattern;
  ~EpsTest() override {
    g_epsNoFaceFill = false;
    g_epsNoFlapFill = false;
  }
  fs::path Export(const std::string& name) {
    const fs::path p = dir.path() / name;
    EXPECT_EQ(ExportEPS(Utf8ToWide(p.string()), pattern.doc->sheet), 0);
    return p;
  }
  // Sheet millimetres to pixels of the page rendered with -dEPSCrop.
  static int Px(double xMm) { return int((xMm - 10) * kPxPerMm); }
  static int Py(double yMm) { return int((yMm - 20) * kPxPerMm); }
};

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST_F(EpsTest, HeaderBoxAndLineEndsAreThoseOfAStandardEpsFile) {
  const std::string text = exporttest::ReadFile(Export("a.eps"));
  bool crlf = false;
  const auto lines = exporttest::CrlfLines(text, crlf);
  EXPECT_TRUE(crlf);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "%!PS-Adobe-3.0 EPSF-3.0");
  // 100 x 50 mm is 283.46 x 141.73 points: the whole-point box rounded outwards, then the
  // exact one.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "%%BoundingBox: 0 0 284 142");
  EXPECT_EQ(lines[2], "%%HiResBoundingBox: 0 0 283.464567 141.732283");
  EXPECT_EQ(text.find("initmatrix"), std::string::npos);
}

TEST_F(EpsTest, GhostscriptDrawsFillsLinesAndFlapsAtTheirPlaces) {
  const exporttest::Grey g = exporttest::RenderPostScript(Export("a.eps"), 144, true);
  // The page is the exact box, 283.46 x 141.73 points: the whole sheet, the outlines at its
  // right and top ends included.
  EXPECT_EQ(g.width, 567);
  EXPECT_EQ(g.height, 283);
  EXPECT_LT(g.DarkestNear(Px(10) + 1, Py(45), 1), 100);   // left outline
  EXPECT_LT(g.DarkestNear(Px(110), Py(45), 1), 100);      // right outline, at the box's right end
  EXPECT_LT(g.DarkestNear(Px(30), Py(20) + 1, 1), 100);   // top outline, at the box's top end
  EXPECT_LT(g.DarkestNear(Px(50), Py(45), 2), 100);       // shared side of the left part
  EXPECT_LT(g.DarkestNear(Px(58), Py(45), 2), 100);       // the flap's outer side
  EXPECT_LT(g.DarkestNear(Px(70), Py(45), 2), 100);       // the right part's left side
  const int red = g.At(Px(30), Py(45));
  EXPECT_GT(red, 40);
  EXPECT_LT(red, 130);                                    // red fill in grey
  EXPECT_GT(g.At(Px(90), Py(45)), 240);                   // default material: white
  EXPECT_GT(g.At(Px(64), Py(45)), 240);                   // the gap beyond the flap

  g_epsNoFaceFill = true;
  const exporttest::Grey unfilled = exporttest::RenderPostScript(Export("b.eps"), 144, true);
  EXPECT_GT(unfilled.At(Px(30), Py(45)), 240);
  EXPECT_LT(unfilled.DarkestNear(Px(50), Py(45), 2), 100);
}

TEST_F(EpsTest, FillSectionsFollowTheOptions) {
  struct Case {
    bool noFace, noFlap, drawFlap;
    int faceFills, flapFills;
  };
  for (const Case c : {Case{false, false, true, 2, 1}, Case{true, false, true, 0, 1},
                       Case{false, true, true, 2, 0}, Case{false, false, false, 2, 0}}) {
    g_epsNoFaceFill = c.noFace;
    g_epsNoFlapFill = c.noFlap;
    pattern.doc->bDrawFlap = c.drawFlap;
    const std::string text = exporttest::ReadFile(Export("f.eps"));
    bool crlf = false;
    int faces = 0;
    for (const std::string& line : exporttest::CrlfLines(text, crlf))
      if (line.size() > 7 && line[0] == ' ' && line.ends_with(" moveto")) ++faces;
    EXPECT_EQ(faces, c.faceFills) << c.noFace << c.noFlap << c.drawFlap;
    EXPECT_EQ(Count(text, "\r\nfill") - faces, c.flapFills) << c.noFace << c.noFlap << c.drawFlap;
    EXPECT_EQ(Count(text, "\r\n1.000000 0.000000 0.000000 setrgbcolor"), c.faceFills ? 1 : 0);  // red
  }
}

// A face is filled with its material's colour only in the colour-and-texture display and when
// the material has no image; a textured face, and every face in the white and pseudo-shaded
// displays, is filled white.
TEST_F(EpsTest, TexturedFacesAndTheWhiteAndShadedDisplaysFillWhite) {
  g_epsNoFlapFill = true;  // flaps are filled white too; left out to count the faces alone
  const int mode = g_faceDisplayMode;
  PMmaterial* red = pattern.doc->model->materials[pattern.left->faces[0]->material];
  struct Case {
    int displayMode;
    bool textured;
    int redFills, whiteFills;
  };
  for (const Case c : {Case{0, false, 1, 0}, Case{1, false, 0, 2}, Case{2, false, 0, 2}, Case{0, true, 0, 1},
                       Case{2, true, 0, 2}}) {
    g_faceDisplayMode = c.displayMode;
    red->SetImage(c.textured ? new RGBImage(4, 4) : nullptr);
    const std::string text = exporttest::ReadFile(Export("m.eps"));
    EXPECT_EQ(Count(text, "\r\nfill"), 2) << c.displayMode << c.textured;
    EXPECT_EQ(Count(text, "\r\n1.000000 0.000000 0.000000 setrgbcolor\r\nfill"), c.redFills)
        << c.displayMode << c.textured;
    EXPECT_EQ(Count(text, "\r\n1.0 1.0 1.0 setrgbcolor\r\nfill"), c.whiteFills) << c.displayMode << c.textured;
  }
  g_faceDisplayMode = mode;
}

TEST_F(EpsTest, OutlinesAreClosedPathsAndDashesStopAtTheFirstInvalidPair) {
  g_epsNoFaceFill = true;
  pattern.doc->bDrawFlap = false;
  const std::string text = exporttest::ReadFile(Export("a.eps"));
  // The right rectangle is one closed outline; the left one, whose flap is hidden, is an open
  // chain of its three cut sides and the flap's fold, dashed with the mountain pattern (1, 1).
  EXPECT_EQ(Count(text, "closepath"), 1);
  EXPECT_EQ(Count(text, "stroke"), 3);
  EXPECT_EQ(Count(text, "[] 0 setdash"), 2);
  EXPECT_EQ(Count(text, "[2.834646 2.834646 ] 0 setdash"), 1);

  ExporterEPS exporter(L"unused", pattern.doc->sheet, pattern.doc.get());
  const double dash[6] = {2, 1, -1, -1, 0.5, 1};
  exporter.WriteDash(dash);
  EXPECT_EQ(exporter.Contents(), "\r\n[5.669291 2.834646 ] 0 setdash");
}

// The pixels where the edge-number labels differ from the same file without them.
struct LabelBoxes {
  exporttest::Box left, right;
  bool ok = false;
};

LabelBoxes FindLabels(const exporttest::Grey& with, const exporttest::Grey& without, int splitX) {
  LabelBoxes out;
  exporttest::Grey a = with, b = without;
  // Split the page at splitX: the left part's label lies left of it, the right part's right.
  exporttest::Grey la = a, lb = b, ra = a, rb = b;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const std::size_t i = std::size_t(y) * a.width + x;
      if (x >= splitX) la.pixels[i] = lb.pixels[i] = 255;
      else ra.pixels[i] = rb.pixels[i] = 255;
    }
  out.ok = exporttest::DifferenceBox(la, lb, out.left) && exporttest::DifferenceBox(ra, rb, out.right);
  return out;
}

TEST_F(EpsTest, EdgeNumbersLieOnTheirEdgesAlsoWhenPlacedAndScaled) {
  g_epsNoFaceFill = true;
  pattern.doc->bDrawFlap = false;
  const fs::path without = Export("without.eps");
  pattern.doc->bDrawNumber = true;
  const fs::path with = Export("with.eps");
  EXPECT_EQ(Count(exporttest::ReadFile(with), "(1)show"), 2);

  {
    const auto a = exporttest::RenderPostScript(with, 144, true);
    const auto b = exporttest::RenderPostScript(without, 144, true);
    const LabelBoxes boxes = FindLabels(a, b, Px(60));
    ASSERT_TRUE(boxes.ok);
    // Each "1" (12 points) sits beside the middle of its side of the cut.
    EXPECT_NEAR(boxes.left.cx(), Px(50), 16);
    EXPECT_NEAR(boxes.left.cy(), Py(45), 16);
    EXPECT_NEAR(boxes.right.cx(), Px(70), 16);
    EXPECT_NEAR(boxes.right.cy(), Py(45), 16);
  }

  // Placed by another document: moved by (20, 20) points and scaled by 2.
  auto wrap = [&](const fs::path& eps) {
    const fs::path ps = eps.string() + ".ps";
    exporttest::WriteFile(ps, "%!PS\n<< /PageSize [606 322] >> setpagedevice\nsave\n20 20 translate 2 2 scale\n" +
                                  exporttest::ReadFile(eps) + "\nrestore\nshowpage\n");
    return exporttest::RenderPostScript(ps, 72, false);
  };
  const auto a = wrap(with), b = wrap(without);
  ASSERT_EQ(a.width, 606);
  const double k = 72 / 25.4;
  auto px = [&](double xMm) { return 20 + 2 * (xMm - 10) * k; };
  auto py = [&](double yMm) { return 322 - (20 + 2 * (50 - (yMm - 20)) * k); };
  const LabelBoxes boxes = FindLabels(a, b, int(px(60)));
  ASSERT_TRUE(boxes.ok);
  EXPECT_NEAR(boxes.left.cx(), px(50), 32);
  EXPECT_NEAR(boxes.left.cy(), py(45), 32);
  EXPECT_NEAR(boxes.right.cx(), px(70), 32);
  EXPECT_NEAR(boxes.right.cy(), py(45), 32);
}

TEST_F(EpsTest, EmptySheetsAndEdgesOfNoLengthWriteNoInfiniteNumbers) {
  // An edge of no length: the left part's numbered side collapsed onto one point.
  PMhalfedge* a = pattern.shared->halfedgeA;
  a->pos2d = a->next->pos2d;
  pattern.doc->bDrawNumber = true;
  std::string text = exporttest::ReadFile(Export("zero.eps"));
  EXPECT_EQ(Count(text, "(1)show"), 1);
  for (const char* bad : {"nan", "inf", "NAN", "INF"}) EXPECT_EQ(text.find(bad), std::string::npos) << bad;

  TKsheet empty;
  const fs::path p = dir.path() / "empty.eps";
  ASSERT_EQ(ExportEPS(Utf8ToWide(p.string()), &empty), 0);
  text = exporttest::ReadFile(p);
  EXPECT_EQ(text, "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 0 0\r\n%%HiResBoundingBox: 0 0 0.000000 0.000000\r\n\r\n");
}

// Where the text of an edge number starts: the point its "translate" line moves to.
std::vector<Point2> LabelStarts(const std::string& text, const std::string& label) {
  std::vector<Point2> starts;
  const std::string show = "\r\n(" + label + ")show";
  for (std::size_t at = text.find(show); at != std::string::npos; at = text.find(show, at + 1)) {
    const std::size_t end = text.rfind(" translate", at);
    const std::size_t begin = text.rfind("\r\n", end);
    if (end == std::string::npos || begin == std::string::npos) break;
    double x = 0, y = 0;
    if (std::sscanf(text.c_str() + begin + 2, "%lf %lf translate", &x, &y) == 2) starts.emplace_back(x, y);
  }
  return starts;
}

TEST_F(EpsTest, EdgeNumberZeroAndLongNumbersAreShiftedByTheirDigitCount) {
  pattern.doc->bDrawNumber = true;
  pattern.doc->bDrawFlap = false;
  g_epsNoFaceFill = true;
  // The shared side runs vertically at x = 50 mm from y = 20 to 70 mm; its middle is at 45 mm,
  // which is 25 mm above the box's bottom (y up). A number starts half its estimated width
  // (0.7 of the 12-point size per digit) back along the side from there.
  const double kPt = 1 / 0.352777778, size = 12;
  const double midY = 25 * kPt;
  struct Case {
    int number;
    double shift;  // in font sizes
  };
  for (const Case c : {Case{0, 0.35}, Case{7, 0.35}, Case{42, 0.7}, Case{123, 1.05}}) {
    pattern.shared->edge->number = c.number;
    const std::string text = exporttest::ReadFile(Export("n.eps"));
    EXPECT_EQ(Count(text, "(" + std::to_string(c.number) + ")show"), 2);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    const std::vector<Point2> starts = LabelStarts(text, std::to_string(c.number));
    ASSERT_EQ(starts.size(), 2u) << c.number;
    // One label reads up the side and one down it, each beginning its shift away from the middle.
    std::vector<double> along;
    for (const Point2& p : starts) along.push_back(std::fabs(p.y - midY));
    for (double d : along) EXPECT_NEAR(d, c.shift * size, 1e-3) << c.number;
  }
}

TEST(EpsOptions, ChecksComeFromAndGoBackToTheOptions) {
  struct Case {
    bool face, flap;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    g_epsNoFaceFill = c.face;
    g_epsNoFlapFill = c.flap;
    ExportEPSOptions o = ExportEPSOptions::FromGlobals();
    EXPECT_EQ(o.noFaceFill, c.face ? 1 : 0);
    EXPECT_EQ(o.noFlapFill, c.flap ? 1 : 0);
    // The dialog flips both; a check state other than 1 still counts as checked.
    o.noFaceFill = c.face ? 0 : 2;
    o.noFlapFill = c.flap ? 0 : -1;
    o.StoreToGlobals();
    EXPECT_EQ(g_epsNoFaceFill, !c.face);
    EXPECT_EQ(g_epsNoFlapFill, !c.flap);
  }
  g_epsNoFaceFill = g_epsNoFlapFill = false;
}

}  // namespace
