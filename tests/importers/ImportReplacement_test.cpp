// A read model takes the orientation and settings of the document it is to replace.

#include <gtest/gtest.h>

#include "ImportTestSupport.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "importers/ImportReplacement.h"
#include "support/DocBuilder.h"
#include "support/MeshChecker.h"

using namespace imptest;

namespace {

class Replacement : public ImportTest {};

// The current document holds a cube of size 2 with box centre (1,1,1), a quarter-turn orientation,
// both flip flags and altered settings. The fresh STL model's first face is noted before matching
// so its changes can be checked.
TEST_F(Replacement, NewModelTurnsAndFlipsLikeTheCurrentOneAndTakesItsSettings) {
  const std::vector<std::array<float, 9>> tri = {{1, 0, 0, 2, 0, 0, 1, 1, 0}, {2, 0, 0, 2, 1, 0, 1, 1, 0}};
  auto read = ReadModelFile(W(Write("m.stl", StlBinary(tri))));
  ASSERT_NE(read.doc, nullptr);
  PMdoc& fresh = *read.doc;

  auto current = tvtest::MakeDocument();
  tvtest::AddCube(*current->model, 2.0);
  current->model->UpdateBoundingBox();  // centre (1, 1, 1)
  // With rows (0,-1,0), (1,0,0), (0,0,1), the orientation is a quarter turn about z that sends (x,
  // y) to (-y, x).
  current->model->orientation.m[0] = 0, current->model->orientation.m[1] = -1, current->model->orientation.m[2] = 0;
  current->model->orientation.m[3] = 1, current->model->orientation.m[4] = 0, current->model->orientation.m[5] = 0;
  current->model->orientation.m[6] = 0, current->model->orientation.m[7] = 0, current->model->orientation.m[8] = 1;
  current->model->facesFlipped = true;
  current->model->vFlipped = true;
  current->bDrawNumber = true;
  current->iAngleEps = 150;
  current->valleyDash[2] = 3.5;
  current->defaultFlapWidth = 7;
  current->path = L"/x/design.tvd";
  current->readFromDocument = true;
  current->patternScale = 2.5;
  current->paper.marginSide = 11;

  const PMobject* o = fresh.model->objects[0];
  const PMface* f = o->faces[0];
  const PMvertex* first = f->corners[0]->vertex;
  // Values are copied before the call because the vertex and corner objects are changed in place.
  const double x = first->x, y = first->y;
  const PMvertex* third = f->corners[2]->vertex;
  const double v = f->corners[0]->v;

  MatchCurrentDocument(fresh, *current);

  // (x, y) about (1, 1) by the quarter turn: (1 - (y - 1), 1 + (x - 1)).
  EXPECT_DOUBLE_EQ(first->x, 2.0 - y);
  EXPECT_DOUBLE_EQ(first->y, x);
  EXPECT_TRUE(fresh.model->facesFlipped);
  EXPECT_TRUE(fresh.model->vFlipped);
  EXPECT_FALSE(fresh.model->uFlipped);
  // Looked up again after matching, then expected to keep its three corners.
  const PMface* g = o->faces[0];
  ASSERT_EQ(g->corners.size(), 3u);
  // The ring runs the other way: after the first vertex now comes what was the third.
  double vAfter = -1;
  for (std::size_t k = 0; k < 3; ++k)
    if (g->corners[k]->vertex == first) {
      vAfter = g->corners[k]->v;
      EXPECT_EQ(g->corners[(k + 1) % 3]->vertex, third);
    }
  // vFlipped mirrors the v coordinate, so a v of 0.25 becomes 0.75.
  EXPECT_DOUBLE_EQ(vAfter, 1.0 - v);
  // Checks that the changed model is still accepted after its corners were reordered.
  EXPECT_TRUE(tvtest::CheckModel(*fresh.model));

  // Every setting set on the current document is expected on the fresh one, path included.
  EXPECT_TRUE(fresh.bDrawNumber);
  EXPECT_EQ(fresh.iAngleEps, 150);
  EXPECT_DOUBLE_EQ(fresh.valleyDash[2], 3.5);
  EXPECT_DOUBLE_EQ(fresh.defaultFlapWidth, 7.0);
  EXPECT_EQ(fresh.path, L"/x/design.tvd");
  EXPECT_TRUE(fresh.readFromDocument);
  EXPECT_DOUBLE_EQ(fresh.patternScale, 2.5);
  EXPECT_EQ(fresh.paper.marginSide, 11);
  EXPECT_EQ(fresh.importedModelPath, W(folder_.path() / "m.stl"));  // its own, not copied
  EXPECT_TRUE(current->model->facesFlipped);                        // the current one is untouched
}

}  // namespace
