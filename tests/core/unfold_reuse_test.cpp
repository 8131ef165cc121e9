// Unfolding a newer model onto the pattern of the document it replaces: an unchanged copy
// takes the old places, folds and flaps; a changed face becomes a new part below the old
// layout; corner order decides matching; texts, pictures and the flip come along; the layout
// options are the same afterwards whatever happened.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/PMdoc.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "core/unfold/PartLayout.h"
#include "support/DocBuilder.h"
#include "support/PatternChecker.h"
#include "support/UiRecorder.h"

namespace {

struct OptionsGuard {
  bool fit = g_layoutFitToPage, keep = g_layoutKeepInPages;
  ~OptionsGuard() {
    g_layoutFitToPage = fit;
    g_layoutKeepInPages = keep;
  }
};

using Build = std::function<void(PMmodel&)>;

std::unique_ptr<PMdoc> UnfoldedDocument(const Build& build) {
  auto doc = tvtest::MakeDocument();
  build(*doc->model);
  tvtest::FinishModel(*doc->model);
  doc->patternScale = 10.0;
  EXPECT_TRUE(UnfoldDocument(*doc));
  return doc;
}

// A new document of the model, with the settings the caller copies from the old one.
std::unique_ptr<PMdoc> NewDocument(const Build& build, const PMdoc& old) {
  auto doc = tvtest::MakeDocument();
  build(*doc->model);
  tvtest::FinishModel(*doc->model);
  doc->defaultFlapWidth = old.defaultFlapWidth;
  doc->patternScale = old.patternScale;
  return doc;
}

Point2 SheetPos(const PMhalfedge* c) {
  return {c->pos2d.x + c->face->part->x, c->pos2d.y + c->face->part->y};
}

void Strip(PMmodel& m, double lift) {
  tvtest::AddMeshObject(m, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0.5 + lift}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0},
                            {3, 1, 0.5 + lift}},
                        {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}}, L"strip");
}

TEST(UnfoldReusingLayout, UnchangedModelKeepsEveryPlaceFoldAndFlap) {
  OptionsGuard guard;
  ScopedUiRecorder ui;
  const Build cube = [](PMmodel& m) { tvtest::AddCube(m, 2.0); };
  auto old = UnfoldedDocument(cube);
  ASSERT_NE(old->sheet, nullptr);
  // Something to tell the copies by.
  PMhalfedge* marked = old->model->objects[0]->faces[2]->corners[1];
  marked->edgeColor[0] = 0.5f;
  auto fresh = NewDocument(cube, *old);
  CUnfolder unfolder;
  ASSERT_TRUE(unfolder.UnfoldReusingLayout(*fresh, *old));
  ASSERT_NE(fresh->sheet, nullptr);
  EXPECT_TRUE(tvtest::CheckPattern(*fresh->sheet));
  EXPECT_EQ(fresh->sheet->parts.size(), old->sheet->parts.size());
  EXPECT_EQ(fresh->sheet->scale, old->sheet->scale);
  const auto& nf = fresh->model->objects[0]->faces;
  const auto& of = old->model->objects[0]->faces;
  for (std::size_t i = 0; i < nf.size(); ++i) {
    ASSERT_EQ(nf[i]->matched, of[i]);
    for (PMhalfedge* c : nf[i]->corners) {
      const PMhalfedge* o = unfolder.MatchedCorner(c);
      ASSERT_NE(o, nullptr);
      EXPECT_NEAR(SheetPos(c).x, SheetPos(o).x, 1e-9);
      EXPECT_NEAR(SheetPos(c).y, SheetPos(o).y, 1e-9);
      EXPECT_EQ(c->partner != nullptr, o->partner != nullptr);
      EXPECT_EQ(c->flap.present, o->flap.present);
      EXPECT_DOUBLE_EQ(c->flap.width, o->flap.width);
      EXPECT_EQ(c->edgeColor[0], o->edgeColor[0]);
    }
  }
  ASSERT_NE(unfolder.MatchedCorner(marked), nullptr);
  EXPECT_EQ(unfolder.MatchedCorner(marked)->edgeColor[0], 0.5f);
}

TEST(UnfoldReusingLayout, ChangedFaceBecomesANewPartBelowTheOldOnes) {
  OptionsGuard guard;
  ScopedUiRecorder ui;
  auto old = UnfoldedDocument([](PMmodel& m) { Strip(m, 0.0); });
  ASSERT_EQ(old->sheet->parts.size(), 1u);
  // The lowest old corner of the two squares that stay.
  double oldBottom = 0.0;
  for (int i : {0, 1})
    for (PMhalfedge* c : old->model->objects[0]->faces[i]->corners) oldBottom = std::max(oldBottom, SheetPos(c).y);
  auto fresh = NewDocument([](PMmodel& m) { Strip(m, 0.25); }, *old);
  CUnfolder unfolder;
  ASSERT_TRUE(unfolder.UnfoldReusingLayout(*fresh, *old));
  EXPECT_TRUE(tvtest::CheckPattern(*fresh->sheet));
  const auto& f = fresh->model->objects[0]->faces;
  EXPECT_NE(f[0]->matched, nullptr);
  EXPECT_NE(f[1]->matched, nullptr);
  EXPECT_EQ(f[2]->matched, nullptr);
  // The two unchanged squares are one part again; the changed one is new, below them.
  EXPECT_EQ(fresh->sheet->parts.size(), 2u);
  EXPECT_EQ(f[0]->part, f[1]->part);
  EXPECT_NE(f[1]->part, f[2]->part);
  for (PMhalfedge* c : f[2]->corners) EXPECT_GE(SheetPos(c).y, oldBottom - 1e-9);
  for (PMhalfedge* c : f[1]->corners)
    if (c->twin && c->twin->face == f[2]) {
      EXPECT_EQ(c->edge->designation, 1);
    }
}

TEST(UnfoldReusingLayout, OnlyFacesShownOnTheOldSheetMatch) {
  OptionsGuard guard;
  ScopedUiRecorder ui;
  const Build two = [](PMmodel& m) {
    tvtest::AddCube(m, 1.0);
    tvtest::AddTetrahedron(m, 1.0);
  };
  // The old pattern shows the cube only: the tetrahedron's faces have no place to keep.
  auto old = tvtest::MakeDocument();
  two(*old->model);
  old->model->objects[1]->visible = false;
  tvtest::FinishModel(*old->model);
  old->patternScale = 10.0;
  {
    CUnfolder unfolder;
    old->sheet = unfolder.Unfold(*old);
  }
  ASSERT_NE(old->sheet, nullptr);
  auto fresh = NewDocument(two, *old);
  CUnfolder unfolder;
  ASSERT_TRUE(unfolder.UnfoldReusingLayout(*fresh, *old));
  EXPECT_TRUE(tvtest::CheckPattern(*fresh->sheet));
  for (PMface* f : fresh->model->objects[0]->faces) EXPECT_NE(f->matched, nullptr);
  for (PMface* f : fresh->model->objects[1]->faces) {
    EXPECT_EQ(f->matched, nullptr);
    ASSERT_NE(f->part, nullptr);  // unfolded as new
  }
  EXPECT_EQ(fresh->sheet->parts.size(), 2u);
}

TEST(UnfoldReusingLayout, CornerOrderDecidesMatching) {
  OptionsGuard guard;
  ScopedUiRecorder ui;
  const std::vector<Point3> v{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  struct Case {
    std::vector<int> ring;
    bool matches;
  };
  const Case cases[] = {{{0, 1, 2, 3}, true}, {{2, 3, 0, 1}, true}, {{3, 2, 1, 0}, false}};
  for (const Case& c : cases) {
    auto old = UnfoldedDocument([&](PMmodel& m) { tvtest::AddMeshObject(m, v, {{0, 1, 2, 3}}); });
    g_layoutFitToPage = true;
    g_layoutKeepInPages = true;
    auto fresh = NewDocument([&](PMmodel& m) { tvtest::AddMeshObject(m, v, {c.ring}); }, *old);
    CUnfolder unfolder;
    EXPECT_EQ(unfolder.UnfoldReusingLayout(*fresh, *old), c.matches);
    // The layout options are as they were on both ways out.
    EXPECT_TRUE(g_layoutFitToPage);
    EXPECT_TRUE(g_layoutKeepInPages);
    g_layoutFitToPage = false;
    g_layoutKeepInPages = false;
  }
}

TEST(UnfoldReusingLayout, TextsPicturesAndFlipComeAlong) {
  OptionsGuard guard;
  ScopedUiRecorder ui;
  const Build tetra = [](PMmodel& m) { tvtest::AddTetrahedron(m, 3.0); };
  auto old = UnfoldedDocument(tetra);
  auto* text = new TKstring();
  text->lines = {L"題名"};
  text->x = 12;
  old->sheet->texts.push_back(text);
  auto* material = new PMmaterial();
  old->sheet->textures.push_back(material);
  auto* picture = new TKimage();
  picture->texture = material;
  picture->x = 5;
  picture->width = 40;
  old->sheet->imagesBelow.push_back(picture);
  old->sheet->flipped = true;
  auto fresh = NewDocument(tetra, *old);
  CUnfolder unfolder;
  ASSERT_TRUE(unfolder.UnfoldReusingLayout(*fresh, *old));
  const TKsheet& s = *fresh->sheet;
  ASSERT_EQ(s.texts.size(), 1u);
  EXPECT_EQ(s.texts[0]->lines, text->lines);
  EXPECT_EQ(s.texts[0]->x, 12);
  ASSERT_EQ(s.imagesBelow.size(), 1u);
  EXPECT_TRUE(s.imagesAbove.empty());
  EXPECT_EQ(s.imagesBelow[0]->width, 40);
  // Its own copy of the image, owned by the new sheet.
  ASSERT_EQ(s.textures.size(), 1u);
  EXPECT_EQ(s.imagesBelow[0]->texture, s.textures[0]);
  EXPECT_NE(s.textures[0], material);
  EXPECT_TRUE(s.flipped);
}

}  // namespace
