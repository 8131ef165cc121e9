#include <gtest/gtest.h>

#include <memory>

#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/SharedWork.h"

namespace {

// A grid's parts as a read leaves them before they are bounded: each part's corners off its
// box by a shift of its own, and a flap of a width of its own on every outline corner.
std::unique_ptr<PMdoc> UnboundedPattern(int faces = 3000) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::AddWavyGridPattern(*doc, faces);
  int i = 0;
  for (TKpart* part : doc->sheet->parts) {
    const double dx = 3.0 + i % 7, dy = -2.0 + i % 5;
    ++i;
    for (PMface* f : part->faces)
      for (PMhalfedge* h : f->corners) {
        h->pos2d.x += dx;
        h->pos2d.y += dy;
        if (!h->partner) {
          h->flap.present = true;
          h->flap.width = 2.0 + i % 3;
        }
      }
  }
  return doc;
}

// Every part of `a` bounded as in `b`, its flaps' outlines too; the bounding moved most parts.
void ExpectBoundAlike(const PMdoc& threaded, const PMdoc& alone, int faces) {
  const auto& a = threaded.sheet->parts;
  const auto& b = alone.sheet->parts;
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GE(a.size(), 8u);
  for (std::size_t p = 0; p < a.size(); ++p) {
    EXPECT_EQ(a[p]->x, b[p]->x);
    EXPECT_EQ(a[p]->y, b[p]->y);
    EXPECT_EQ(a[p]->width, b[p]->width);
    EXPECT_EQ(a[p]->height, b[p]->height);
    ASSERT_EQ(a[p]->faces.size(), b[p]->faces.size());
    for (std::size_t f = 0; f < a[p]->faces.size(); ++f)
      for (std::size_t c = 0; c < a[p]->faces[f]->corners.size(); ++c) {
        const PMhalfedge* x = a[p]->faces[f]->corners[c];
        const PMhalfedge* y = b[p]->faces[f]->corners[c];
        ASSERT_EQ(x->pos2d.x, y->pos2d.x);
        ASSERT_EQ(x->pos2d.y, y->pos2d.y);
        ASSERT_EQ(x->flap.outer1.x, y->flap.outer1.x);
        ASSERT_EQ(x->flap.outer1.y, y->flap.outer1.y);
        ASSERT_EQ(x->flap.outer2.x, y->flap.outer2.x);
        ASSERT_EQ(x->flap.outer2.y, y->flap.outer2.y);
      }
  }
  // The bounding did move the parts: the comparison is not of two untouched sheets.
  std::unique_ptr<PMdoc> untouched = UnboundedPattern(faces);
  std::size_t moved = 0;
  for (std::size_t p = 0; p < a.size(); ++p)
    if (a[p]->x != untouched->sheet->parts[p]->x || a[p]->y != untouched->sheet->parts[p]->y) ++moved;
  EXPECT_GT(moved, a.size() / 2);
}

TEST(BoundParts, OnSeveralThreadsBoundsEveryPartAsOneByOne) {
  const tvtest::WorkSharedAs fourCores(4);
  for (bool flapsShown : {true, false}) {
    SCOPED_TRACE(flapsShown ? "flaps shown" : "flaps hidden");
    std::unique_ptr<PMdoc> threaded = UnboundedPattern();
    std::unique_ptr<PMdoc> alone = UnboundedPattern();
    threaded->sheet->BoundParts(flapsShown, false, 0);
    for (TKpart* part : alone->sheet->parts) part->UpdateBoundsShowingFlaps(flapsShown);
    ExpectBoundAlike(*threaded, *alone, 3000);
  }
}

// A large part is bounded in ranges of its edges and faces on several threads: its box, corners
// and flap outlines are those of one pass, and so after a second bounding that reads the
// outlines as they are.
TEST(BoundParts, APartBoundInRangesOnSeveralThreadsIsBoundAsInOnePass) {
  for (bool flapsShown : {true, false}) {
    SCOPED_TRACE(flapsShown ? "flaps shown" : "flaps hidden");
    std::unique_ptr<PMdoc> threaded = UnboundedPattern();
    std::unique_ptr<PMdoc> alone = UnboundedPattern();
    {
      const tvtest::WorkSharedAs fourCores(4, 8);
      std::size_t inRanges = 0;
      for (const TKpart* part : threaded->sheet->parts) inRanges += part->BoundedOnThreads() ? 1 : 0;
      ASSERT_EQ(inRanges, threaded->sheet->parts.size());
      threaded->sheet->BoundParts(flapsShown);
    }
    {
      const tvtest::WorkSharedAs oneCore(1);
      for (const TKpart* part : alone->sheet->parts) ASSERT_FALSE(part->BoundedOnThreads());
      for (TKpart* part : alone->sheet->parts) part->UpdateBoundsShowingFlaps(flapsShown);
    }
    ExpectBoundAlike(*threaded, *alone, 3000);
    {
      const tvtest::WorkSharedAs fourCores(4, 8);
      threaded->sheet->BoundParts(flapsShown, true);
    }
    {
      const tvtest::WorkSharedAs oneCore(1);
      for (TKpart* part : alone->sheet->parts) part->UpdateBoundsShowingFlaps(flapsShown, true);
    }
    ExpectBoundAlike(*threaded, *alone, 3000);
  }
}

// The sheet's own bounding, which a view runs as a document opens and after edits, takes a sheet
// of this size on several threads.
TEST(BoundParts, TheSheetBoundsALargePatternOnSeveralThreadsAsOneByOne) {
  const tvtest::WorkSharedAs fourCores(4);
  constexpr int kFaces = 30000;
  for (bool flapsShown : {true, false}) {
    SCOPED_TRACE(flapsShown ? "flaps shown" : "flaps hidden");
    std::unique_ptr<PMdoc> threaded = UnboundedPattern(kFaces);
    std::unique_ptr<PMdoc> alone = UnboundedPattern(kFaces);
    std::size_t edges = 0;
    for (const TKpart* part : threaded->sheet->parts) edges += part->edges.size();
    ASSERT_GE(edges, 60000u) << "a sheet small enough to be bounded on one thread";
    threaded->sheet->UpdateBounds(true, flapsShown);
    for (TKpart* part : alone->sheet->parts) part->UpdateBoundsShowingFlaps(flapsShown);
    ExpectBoundAlike(*threaded, *alone, kFaces);
  }
}

}  // namespace
