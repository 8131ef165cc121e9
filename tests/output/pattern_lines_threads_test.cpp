// A job clips its flap outlines on several threads, in batches of parts: the pieces must be
// those of the one-thread collection that clips line after line as it marks the flaps emitted,
// bit for bit and in the same order, on patterns large enough for the threads and the batches.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "OutputFixture.h"
#include "core/pattern/PatternLine.h"
#include "support/PatternBuilder.h"
#include "support/SharedWork.h"

using outtest::CarryFlap;
using outtest::OutputDoc;

namespace {

TKpart* AddCells(OutputDoc& d, double x0, double y0, int n, double size) {
  std::vector<std::vector<Point2>> cells;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double x = x0 + i * size, y = y0 + j * size;
      cells.push_back({{x, y}, {x + size, y}, {x + size, y + size}});
      cells.push_back({{x, y}, {x + size, y + size}, {x, y + size}});
    }
  PMobject* o = tvtest::AddSheetPolygons(*d.doc->model, cells);
  tvtest::LayOutObject(*d.doc, o, std::vector<int>(o->faces.size(), 0));
  return d.doc->sheet->parts.back();
}

void CarryAll(TKpart* part, double width) {
  for (TKedge* e : part->edges)
    if (!e->halfedgeB) CarryFlap(e, width);
}

bool Same(const PatternLine& a, const PatternLine& b) {
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  return bits(a.x1) == bits(b.x1) && bits(a.y1) == bits(b.y1) && bits(a.x2) == bits(b.x2) &&
         bits(a.y2) == bits(b.y2) && a.part == b.part && a.lineType == b.lineType && a.lineStyle == b.lineStyle &&
         a.flapOutline == b.flapOutline && a.mark == b.mark && a.red == b.red && a.green == b.green &&
         a.blue == b.blue;
}

// The kept pieces of every part, in sheet order, against the flap lines of the one-thread
// collection; the emitted marks as that collection leaves them.
void ExpectSameAsOneThread(OutputDoc& d, const ClippedFlapLines& kept, const std::string& what) {
  TKsheet& sheet = *d.doc->sheet;
  std::vector<PatternLine> got;
  for (TKpart* p : sheet.parts) {
    const auto at = kept.byPart.find(p);
    ASSERT_TRUE(at != kept.byPart.end()) << what;
    got.insert(got.end(), at->second.begin(), at->second.end());
  }
  std::vector<bool> marks;
  for (TKpart* p : sheet.parts)
    for (TKedge* e : p->edges) marks.push_back(e->emitted);
  PatternLineList lines;
  sheet.CollectLines(lines, true, false, d.doc.get());
  std::vector<PatternLine> want;
  for (PatternLine* l : lines)
    if (l->flapOutline) want.push_back(*l);
  FreePatternLines(lines);
  std::size_t m = 0;
  for (TKpart* p : sheet.parts)
    for (TKedge* e : p->edges) EXPECT_EQ(e->emitted, marks[m++]) << what;
  ASSERT_GT(want.size(), 256u) << what << ": too few lines for the threads";
  ASSERT_EQ(want.size(), got.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_TRUE(Same(want[i], got[i])) << what << ": piece " << i;
}

TEST(PatternLinesThreads, LongFlapsOverASmallPattern) {
  const tvtest::WorkSharedAs fourCores(4);
  // Two overlapping parts of many small triangles whose flaps are far longer than the pattern:
  // every flap line crosses hundreds of others.
  OutputDoc d;
  CarryAll(AddCells(d, 0, 0, 30, 0.1), 40);
  CarryAll(AddCells(d, 1, 0.5, 20, 0.1), 25);
  d.Classify();
  ClippedFlapLines whole;
  ASSERT_TRUE(d.doc->sheet->CollectClippedFlapLines(whole, d.doc.get()));
  ExpectSameAsOneThread(d, whole, "the whole sheet");
  // A window of the second part alone: the first part's flaps count as emitted before it.
  ClippedFlapLines lazy;
  ASSERT_TRUE(d.doc->sheet->ClipFlapLinesOf(lazy, {d.doc->sheet->parts[1]}, d.doc.get()));
  ASSERT_TRUE(d.doc->sheet->ClipFlapLinesOf(lazy, d.doc->sheet->parts, d.doc.get()));
  ExpectSameAsOneThread(d, lazy, "the second part first");
}

TEST(PatternLinesThreads, ManyPartsInSeveralBatches) {
  const tvtest::WorkSharedAs fourCores(4);
  // 400 parts of 24 flap lines each, the flaps of neighbours overlapping: more lines than a
  // batch holds, so the pass asks whether to go on between batches and keeps going.
  OutputDoc d;
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 20; ++i) CarryAll(AddCells(d, i * 3.5, j * 3.5, 2, 1.5), 1.2);
  d.Classify();
  int asked = 0;
  ClippedFlapLines whole;
  ASSERT_TRUE(d.doc->sheet->CollectClippedFlapLines(whole, d.doc.get(), [&] {
    ++asked;
    return true;
  }));
  EXPECT_GE(asked, 2);
  ExpectSameAsOneThread(d, whole, "every part");

  // Stopped at the first question: false, and the parts of the batches not clipped are not kept.
  ClippedFlapLines stopped;
  EXPECT_FALSE(d.doc->sheet->CollectClippedFlapLines(stopped, d.doc.get(), [] { return false; }));
  EXPECT_LT(stopped.byPart.size(), d.doc->sheet->parts.size());
}

// One part of more flap lines than a batch holds is clipped in several batches, asking whether
// to go on between them, and gives the pieces of one pass; stopped, it keeps fewer.
TEST(PatternLinesThreads, OnePartInSeveralBatches) {
  const tvtest::WorkSharedAs fourCores(4);
  OutputDoc d;
  std::vector<std::vector<Point2>> row;
  for (int i = 0; i < 4000; ++i) row.push_back({{i * 1.5, 0}, {i * 1.5 + 1.5, 0}, {i * 1.5 + 1.5, 1.5}, {i * 1.5, 1.5}});
  PMobject* o = tvtest::AddSheetPolygons(*d.doc->model, row);
  tvtest::LayOutObject(*d.doc, o, std::vector<int>(o->faces.size(), 0));
  CarryAll(d.doc->sheet->parts.back(), 1.2);
  d.Classify();
  ASSERT_EQ(d.doc->sheet->parts.size(), 1u);
  int asked = 0;
  ClippedFlapLines whole;
  ASSERT_TRUE(d.doc->sheet->CollectClippedFlapLines(whole, d.doc.get(), [&] { return ++asked, true; }));
  EXPECT_GE(asked, 4) << "asked between batches, not only as the index reads the part and at the end";
  ExpectSameAsOneThread(d, whole, "one long part");

  // Told no at the last question between batches.
  const int last = asked - 1;
  asked = 0;
  ClippedFlapLines stopped;
  EXPECT_FALSE(d.doc->sheet->CollectClippedFlapLines(stopped, d.doc.get(), [&] { return ++asked < last; }));
  ASSERT_EQ(stopped.byPart.size(), 1u);
  EXPECT_LT(stopped.byPart.begin()->second.size(), whole.byPart.begin()->second.size());
}

}  // namespace
