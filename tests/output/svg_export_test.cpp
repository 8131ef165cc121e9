// The SVG export read back as text, checked by xmllint and rendered by rsvg-convert: header and
// size, layers, closed outlines, dash arrays, label layers with ids unique in the file, edges
// of no length, empty sheets.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ExportPatterns.h"
#include "export_readers.h"
#include "output/ExporterSVG.h"
#include "platform/TempFolder.h"

using exporttest::TwoParts;
namespace fs = std::filesystem;

namespace {

struct SvgTest : ::testing::Test {
  TempFolder dir{"svg_test"};
  TwoParts pattern;
  fs::path Export(const std::string& name) {
    const fs::path p = dir.path() / name;
    EXPECT_EQ(ExportSVG(Utf8ToWide(p.string()), pattern.doc.get()), 0);
    return p;
  }
};

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The values of every attribute `name="..."` in the text; with `word` set, only where the name
// starts a word (" id", not "rid").
std::vector<std::string> AttributeValues(const std::string& text, const std::string& name, bool word) {
  std::vector<std::string> out;
  const std::string key = name + "=\"";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    if (word && at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
      continue;
    const std::size_t begin = at + key.size();
    const std::size_t end = text.find('"', begin);
    if (end == std::string::npos) break;
    out.push_back(text.substr(begin, end - begin));
  }
  return out;
}

TEST_F(SvgTest, HeaderSizeAndLayersInMillimetres) {
  pattern.doc->bDrawNumber = true;
  pattern.doc->bDrawAngle = true;
  pattern.doc->iEdgeNumberFontSize = 5;
  const std::string text = exporttest::ReadFile(Export("a.svg"));
  bool crlf = false;
  const auto lines = exporttest::CrlfLines(text, crlf);
  EXPECT_TRUE(crlf);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>");
  EXPECT_EQ(lines[2], "<svg");
  EXPECT_EQ(lines[3], "xmlns=\"http://www.w3.org/2000/svg\"");
  EXPECT_EQ(lines[5], "width=\"100.000000mm\"");
  EXPECT_EQ(lines[6], "height=\"50.000000mm\"");
  EXPECT_EQ(lines[7], "viewBox=\"0 0 100.000000 50.000000\"");
  EXPECT_EQ(lines.back(), "</svg>");
  for (const char* layer : {"Lines", "EdgeID", "FoldAngle"})
    EXPECT_EQ(Count(text, std::string("id=\"") + layer + "\""), 1) << layer;
  EXPECT_EQ(Count(text, "font-size=\"1.200000\""), 2);
  // Both outlines are closed paths (the left one runs round its flap); the right one has the
  // four corners measured from the box corner.
  std::vector<std::string> closed;
  for (const std::string& d : AttributeValues(text, "d", false))
    if (d.ends_with("z")) closed.push_back(d);
  ASSERT_EQ(closed.size(), 2u);
  if (closed[0].find("100.000000") == std::string::npos) std::swap(closed[0], closed[1]);
  for (const char* corner : {"60.000000 0.000000 ", "100.000000 0.000000 ", "100.000000 50.000000 ",
                             "60.000000 50.000000 "})
    EXPECT_NE(closed[0].find(corner), std::string::npos) << corner;
  EXPECT_EQ(Count(closed[0], "L "), 3);
  EXPECT_TRUE(exporttest::Run({"xmllint", "--noout", (dir.path() / "a.svg").string()}).ok);
}

TEST_F(SvgTest, DashArraysOnlyOnDashedLines) {
  pattern.doc->bDrawFlap = false;  // the flap's fold is drawn with the mountain pattern
  struct Case {
    double dash[6];
    std::string attribute;
  };
  for (const Case& c : {Case{{2, 1, 0.5, 1, -1, -1}, "stroke-dasharray=\"2.000000 1.000000 0.500000 1.000000 \""},
                        Case{{-1, 1, 2, 2, 3, 3}, "stroke-dasharray=\"\""},
                        Case{{1, 1, 2, 2, 3, 3},
                             "stroke-dasharray=\"1.000000 1.000000 2.000000 2.000000 3.000000 3.000000 \""}}) {
    std::copy(c.dash, c.dash + 6, pattern.doc->mountainDash);
    const std::string text = exporttest::ReadFile(Export("d.svg"));
    EXPECT_EQ(Count(text, "stroke-dasharray"), 1) << c.attribute;
    EXPECT_EQ(Count(text, c.attribute + "\r\n"), 1) << c.attribute;
  }
}

TEST_F(SvgTest, ElementIdsAreUniqueAcrossLayersAndNoAngleIsNaN) {
  pattern.doc->bDrawNumber = true;
  pattern.doc->bDrawAngle = true;
  pattern.doc->bCullEdge = false;
  // A second numbered edge of no length: the right part's top side collapsed onto one point.
  TKedge* top = outtest::EdgeJoining(pattern.right, {70, 20}, {110, 20});
  ASSERT_NE(top, nullptr);
  top->halfedgeA->edge->number = 9;
  top->halfedgeA->next->pos2d = top->halfedgeA->pos2d;
  const fs::path p = Export("ids.svg");
  const std::string text = exporttest::ReadFile(p);
  std::set<std::string> ids;
  int count = 0;
  for (const std::string& id : AttributeValues(text, "id", true)) {
    EXPECT_TRUE(ids.insert(id).second) << "repeated id " << id;
    ++count;
  }
  EXPECT_GE(count, 7);  // svg, 3 layers, 2 paths, 2 numbers, 1 fold angle
  EXPECT_EQ(Count(text, ">1</text>"), 2);
  EXPECT_EQ(Count(text, ">9</text>"), 0);  // no direction, no label
  // Labels are numbered as they are written: the one left out (between the two others in the
  // order of the parts' corners) leaves no gap.
  EXPECT_EQ(Count(text, "id=\"text1\""), 1);
  EXPECT_EQ(Count(text, "id=\"text2\""), 1);
  EXPECT_EQ(Count(text, "id=\"text3\""), 0);
  EXPECT_EQ(Count(text, ">m180</text>") + Count(text, ">v180</text>"), 1);  // the flap side of the cut
  for (const char* bad : {"nan", "inf", "NAN", "INF"}) EXPECT_EQ(text.find(bad), std::string::npos) << bad;
  EXPECT_TRUE(exporttest::Run({"xmllint", "--noout", p.string()}).ok);
}

TEST_F(SvgTest, RsvgDrawsLinesAndLabelsAtTheirPlaces) {
  constexpr double k = 10;  // pixels per mm
  const fs::path without = Export("without.svg");
  pattern.doc->bDrawNumber = true;
  const fs::path with = Export("with.svg");
  const exporttest::Grey a = exporttest::RenderSvg(with, k);
  const exporttest::Grey b = exporttest::RenderSvg(without, k);
  ASSERT_EQ(a.width, 1000);
  ASSERT_EQ(a.height, 500);
  auto px = [&](double xMm) { return int((xMm - 10) * k); };
  auto py = [&](double yMm) { return int((yMm - 20) * k); };
  EXPECT_LT(b.DarkestNear(px(10) + 1, py(45), 1), 150);  // the left outline
  EXPECT_LT(b.DarkestNear(px(50), py(45), 2), 150);
  EXPECT_LT(b.DarkestNear(px(58), py(45), 2), 150);      // the flap's outer side
  EXPECT_LT(b.DarkestNear(px(110) - 1, py(45), 1), 150);
  EXPECT_GT(b.At(px(30), py(45)), 240);                  // faces are not filled
  EXPECT_GT(b.At(px(64), py(45)), 240);

  // Each "1" (1.2 mm high) beside the middle of its side of the cut.
  for (auto [from, to, x] : {std::tuple{0, px(60), 50.0}, std::tuple{px(60), 1000, 70.0}}) {
    exporttest::Grey la = a, lb = b;
    for (int y = 0; y < a.height; ++y)
      for (int xx = 0; xx < a.width; ++xx)
        if (xx < from || xx >= to) la.pixels[std::size_t(y) * a.width + xx] = lb.pixels[std::size_t(y) * a.width + xx] = 255;
    exporttest::Box box;
    ASSERT_TRUE(exporttest::DifferenceBox(la, lb, box)) << x;
    EXPECT_NEAR(box.cx(), px(x), 20) << x;
    EXPECT_NEAR(box.cy(), py(45), 20) << x;
    EXPECT_LT(box.y1 - box.y0, 30) << x;  // one digit along the edge
  }
}

TEST_F(SvgTest, EmptySheetGivesAnEmptyValidDrawing) {
  for (TKpart* p : pattern.doc->sheet->parts) delete p;
  pattern.doc->sheet->parts.clear();
  pattern.doc->sheet->UpdateBounds(true);
  const fs::path p = Export("empty.svg");
  const std::string text = exporttest::ReadFile(p);
  for (const char* bad : {"nan", "inf", "e+"}) EXPECT_EQ(text.find(bad), std::string::npos) << bad;
  EXPECT_EQ(Count(text, "<path"), 0);
  EXPECT_TRUE(exporttest::Run({"xmllint", "--noout", p.string()}).ok);
}

TEST(SvgExport, NoDocumentOrSheetOrFolderIsAFailure) {
  TempFolder dir{"svg_fail"};
  EXPECT_EQ(ExportSVG(Utf8ToWide((dir.path() / "x.svg").string()), nullptr), 1);
  TwoParts pattern;
  EXPECT_EQ(ExportSVG(Utf8ToWide((dir.path() / "missing" / "x.svg").string()), pattern.doc.get()), 1);
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

}  // namespace
