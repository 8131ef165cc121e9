// Shapes that once kept the unfolding busy for seconds to minutes, unfolded the whole way the
// unfold command does it: one convex face of 5,000 corners, a flat fan of 800 triangles round
// one vertex (every spoke a flat fold, so the side-angle limit of each flap there looks round
// the whole fan), 100 separate triangles with 17.5 m sides on paper (each far larger than a
// page, so each is placed by the search over the page cells), and faces of 5,000 to 10,000
// corners: one that goes round a triangle again and again, a long thin strip and a C whose list
// starts on its inner arc, and the first two with thousands of small faces joined to them. Each
// must come out right. The sizes keep every one within seconds under the sanitizers;
// bench_unfold_engine unfolds the same shapes five to twenty times as large and shows how the
// time grows with the size.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMvertex.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "core/unfold/PartLayout.h"
#include "support/DocBuilder.h"
#include "support/HostileShapes.h"
#include "support/LayoutGuard.h"
#include "support/UiRecorder.h"

namespace {

using tvtest::LayoutGuard;

void ExpectConvexShapeKept(const PMdoc& doc) {
  // Radius 100 at scale 1: every corner 100 from the centre of the corners.
  const PMface* f = doc.sheet->parts[0]->faces[0];
  Point2 mean;
  for (const PMhalfedge* c : f->corners) {
    mean.x += c->pos2d.x / static_cast<double>(f->corners.size());
    mean.y += c->pos2d.y / static_cast<double>(f->corners.size());
  }
  std::size_t off = 0;
  for (const PMhalfedge* c : f->corners)
    if (std::fabs(std::hypot(c->pos2d.x - mean.x, c->pos2d.y - mean.y) - 100.0) > 1e-3) ++off;
  EXPECT_EQ(off, 0u);
}

// Every corner of the model's first face lies as far from the face's first corner on paper as
// in the model.
void ExpectTrueDistancesToTheFirstCorner(const PMdoc& doc) {
  const PMface* f = doc.model->objects[0]->faces[0];
  const PMhalfedge* first = f->corners[0];
  std::size_t off = 0;
  for (const PMhalfedge* c : f->corners) {
    const double flat = std::hypot(c->pos2d.x - first->pos2d.x, c->pos2d.y - first->pos2d.y);
    const double dx = c->vertex->x - first->vertex->x, dy = c->vertex->y - first->vertex->y,
                 dz = c->vertex->z - first->vertex->z;
    if (std::fabs(flat / doc.sheet->scale - std::sqrt(dx * dx + dy * dy + dz * dz)) > 1e-6) ++off;
  }
  EXPECT_EQ(off, 0u);
}

void ExpectFanLimitsAsWalked(const PMdoc& doc) {
  // The walk of every 37th corner, which reads round the whole fan.
  std::size_t k = 0, differ = 0;
  for (const PMface* f : doc.model->objects[0]->faces)
    for (const PMhalfedge* c : f->corners) {
      if (k++ % 37 != 0) continue;
      if (c->flap.angleA != FlapSideAngleLimit(c, true) || c->flap.angleB != FlapSideAngleLimit(c, false)) ++differ;
    }
  EXPECT_GT(k, 2000u);
  EXPECT_EQ(differ, 0u);
}

void ExpectLargePartsInPageCellsApart(const PMdoc& doc) {
  const double W = doc.paper.GetWidth() - 2.0 * doc.paper.marginSide;
  const double H = doc.paper.GetHeight() - 2.0 * doc.paper.marginTop;
  const double c = g_layoutPartSpacingMM;
  const auto& parts = doc.sheet->parts;
  std::size_t offCell = 0, meeting = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const TKpart* p = parts[i];
    ASSERT_GT(p->width + c, W);
    // Placed at the top-left corner of a page cell, half a gap in.
    const double col = (p->x - c / 2) / W, row = (p->y - c / 2) / H;
    if (std::fabs(col - std::round(col)) > 1e-9 || std::fabs(row - std::round(row)) > 1e-9) ++offCell;
    for (std::size_t j = 0; j < i; ++j) {
      const TKpart* o = parts[j];
      const bool apart = p->x + p->width + c <= o->x || o->x + o->width + c <= p->x ||
                         p->y + p->height + c <= o->y || o->y + o->height + c <= p->y;
      if (!apart) ++meeting;
    }
  }
  EXPECT_EQ(offCell, 0u);
  EXPECT_EQ(meeting, 0u);
}

struct Case {
  const char* name;
  std::function<void(PMmodel&)> build;
  double scale;
  std::size_t parts;
  std::function<void(const PMdoc&)> check;
};

void UnfoldEachRight(const std::vector<Case>& cases) {
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LayoutGuard guard;
    ScopedUiRecorder ui;
    const int setting = iMaxFlapBaseAngle;
    iMaxFlapBaseAngle = 45;
    g_layoutFitToPage = false;
    g_layoutKeepInPages = true;
    g_layoutPartSpacingMM = 10.0;
    auto doc = tvtest::MakeDocument();
    k.build(*doc->model);
    tvtest::FinishModel(*doc->model);
    doc->patternScale = k.scale;
    ASSERT_TRUE(UnfoldDocument(*doc));
    ASSERT_EQ(doc->sheet->parts.size(), k.parts);
    k.check(*doc);
    iMaxFlapBaseAngle = setting;
  }
}

TEST(UnfoldHostile, ShapesUnfoldRight) {
  UnfoldEachRight({
      {"convex face of 5,000 corners", [](PMmodel& m) { tvtest::AddConvexPolygon(m, 5000); }, 1.0, 1,
       ExpectConvexShapeKept},
      {"flat fan of 800 triangles", [](PMmodel& m) { tvtest::AddFlatFan(m, 800); }, 1.0, 1, ExpectFanLimitsAsWalked},
      {"100 triangles with 17.5 m sides", [](PMmodel& m) { tvtest::AddSeparateTriangles(m, 100, 17.5); }, 1000.0, 100,
       ExpectLargePartsInPageCellsApart},
  });
}

TEST(UnfoldHostile, FacesOfManyCornersUnfoldRight) {
  UnfoldEachRight({
      {"face of 10,000 corners round a triangle", [](PMmodel& m) { tvtest::AddFaceRoundATriangle(m, 10000); }, 1.0,
       1, ExpectTrueDistancesToTheFirstCorner},
      {"strip of 10,000 corners", [](PMmodel& m) { tvtest::AddLongThinFace(m, 10000); }, 1.0, 1,
       ExpectTrueDistancesToTheFirstCorner},
      {"C of 10,006 corners", [](PMmodel& m) { tvtest::AddCShapedFace(m, 10000); }, 1.0, 1,
       ExpectTrueDistancesToTheFirstCorner},
  });
}

// Every tooth is tested against the strip, and the fan's sides against the face's sides that
// repeat thousands of times.
TEST(UnfoldHostile, FacesOfManyCornersAmongSmallOnesUnfoldRight) {
  UnfoldEachRight({
      {"strip of 5,000 corners with 2,499 teeth", [](PMmodel& m) { tvtest::AddStripWithTeeth(m, 5000); }, 1.0, 1,
       ExpectTrueDistancesToTheFirstCorner},
      // 5,002 corners, one more than whole rounds as 100,000 is: the face's last side runs from
      // its first vertex back to itself, not back along one of its own sides.
      {"face of 5,002 corners round a triangle with a fan of 800 triangles",
       [](PMmodel& m) { tvtest::AddRoundFaceWithFan(m, 5002, 800); }, 1.0, 1, ExpectTrueDistancesToTheFirstCorner},
  });
}

}  // namespace
