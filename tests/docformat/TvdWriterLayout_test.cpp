// The writers against the layout tables: a document is described field by field in the terms
// of the byte builder (which knows nothing of the writers), and both must give the same bytes
// for every sub-version. The description also spells out what sub-versions 4 and 5 cannot
// hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "TvdTestDocuments.h"
#include "core/Settings.h"
#include "core/material/PMmaterial.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "support/DocBuilder.h"
#include "support/TvdByteBuilder.h"
#include "support/UiRecorder.h"

using namespace tvdtest;

namespace {

template <typename T>
std::int32_t PositionOf(const std::vector<T*>& list, const T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  // The result is -1 when the item is absent, so a missing vertex, face or part shows up as -1 in
  // the description instead of failing.
  return it == list.end() ? -1 : static_cast<std::int32_t>(it - list.begin());
}

TvdImage ImageOf(const RGBImage* image) {
  // A null image gives an empty TvdImage, which is what a material or picture without pixels is
  // described as.
  if (!image) return TvdImage{};
  return TvdImage::FromPixels(image->width, image->height, image->pixels);
}

// What a document of sub-version `sub` holds, in the terms of the layout tables.
TvdFile Describe(const PMdoc& doc, int sub) {
  const PMmodel& model = *doc.model;
  const TKsheet* sheet = doc.sheet;
  TvdFile f;
  f.subVersion = sub;
  // With sub-version 6 the minor version is 2 only when flaps auto-merge and a sheet exists,
  // otherwise 1; sub-versions 4 and 5 always get 2.
  f.minorVersion = sub == 6 ? ((g_autoMergeFlaps && sheet) ? 2 : 1) : 2;
  f.writerVersion = 423;
  // Sub-version 4 has no product text, no key and no shift.
  f.productText = sub == 5 ? L"Tavelund Designer 3" : L"Tavelund Designer 4";
  // The key falls in 1..255, so it is never 0 outside sub-version 4; for example, 300 faces give
  // 300 % 255 + 1 = 46.
  f.key = sub == 4 ? 0 : static_cast<int>(model.CountFaces(false) % 255) + 1;
  f.codePageText = std::to_wstring(doc.codePage);
  f.stringCodePage = doc.codePage;
  // Sub-version 4 cannot say that the author information is to be shown.
  f.showAuthorInfo = sub != 4 && doc.showAuthorInfo;
  f.size = model.size;
  f.centre = {model.center.x, model.center.y, model.center.z};
  for (const PMobject* o : model.objects) {
    TvdObject ob;
    ob.name = o->name;
    ob.visible = o->visible;
    for (const PMvertex* v : o->vertices) ob.vertices.push_back({v->x, v->y, v->z});
    for (const PMface* face : o->faces) {
      TvdFace tf;
      tf.material = face->material;
      // A face gets part -1 when there is no sheet or the face has no part; otherwise it gets the
      // part's index in the sheet's part list.
      tf.part = sheet && face->part ? PositionOf(sheet->parts, face->part) : -1;
      tf.normal = {face->normal.x, face->normal.y, face->normal.z};
      tf.plane = face->planeD;
      for (const PMhalfedge* h : face->corners) {
        TvdCorner c;
        c.vertex = PositionOf(o->vertices, h->vertex);
        c.x = h->pos2d.x;
        c.y = h->pos2d.y;
        c.u = h->u;
        c.v = h->v;
        c.flapPresent = h->flap.present;
        c.flapWidth = h->flap.width;
        c.angleA = h->flap.angleA;
        c.angleB = h->flap.angleB;
        std::copy(h->flap.color, h->flap.color + 3, c.flapColor.begin());
        std::copy(h->edgeColor, h->edgeColor + 3, c.edgeColor.begin());
        tf.corners.push_back(c);
      }
      ob.faces.push_back(tf);
    }
    for (const PMedge* e : o->edges) {
      TvdEdge te;
      te.faceA = PositionOf(o->faces, e->halfA->face);
      // An edge without a second half-edge lies on the boundary, so its second face is -1.
      te.faceB = e->halfB ? PositionOf(o->faces, e->halfB->face) : -1;
      te.vertex1 = PositionOf(o->vertices, e->v1);
      te.vertex2 = PositionOf(o->vertices, e->v2);
      // An edge counts as joined when its first half-edge has a partner.
      te.joined = e->halfA->partner != nullptr;
      te.subdivision = e->subdivMark;
      te.designation = e->designation;
      ob.edges.push_back(te);
    }
    f.objects.push_back(ob);
  }
  for (const PMmaterial* m : model.materials) {
    TvdMaterial tm;
    tm.name = m->name;
    std::copy(m->ambient, m->ambient + 4, tm.ambient.begin());
    std::copy(m->diffuse, m->diffuse + 4, tm.diffuse.begin());
    std::copy(m->emission, m->emission + 4, tm.emission.begin());
    std::copy(m->specular, m->specular + 4, tm.specular.begin());
    tm.shininess = m->shininess;
    std::copy(m->baseColor, m->baseColor + 3, tm.base.begin());
    // Pixels are described only when the material has a GL image, and they are taken from its
    // source image.
    if (m->glImage) tm.image = ImageOf(m->sourceImage);
    f.materials.push_back(tm);
  }
  if (sheet) {
    TvdSheet ts;
    ts.scale = sheet->scale;
    ts.flipped = sheet->flipped;
    ts.box = {sheet->x, sheet->y, sheet->width, sheet->height};
    // Each sheet element gets a 1-based number in a fixed order: parts, then texts, then pictures
    // above, then pictures below, then groups. Groups refer to their members by these numbers.
    // Since C++17 the right side of the assignment is evaluated before operator[] inserts the key,
    // so the first part gets 1.
    std::map<const TKelement*, int> numbers;
    for (const TKpart* p : sheet->parts) {
      numbers[p] = static_cast<int>(numbers.size()) + 1;
      TvdPart tp;
      tp.object = PositionOf(model.objects, p->sourceObject);
      tp.box = {p->x, p->y, p->width, p->height};
      tp.name = p->name;  // not stored by sub-version 4
      for (const TKedge* e : p->edges) {
        TvdPatternEdge te;
        te.foldHidden = e->foldHidden;
        te.boundaryFlapMode = e->boundaryFlapMode;
        // Pattern-edge faces and vertices are indices into the part's source object, not into the
        // whole model.
        te.faceA = PositionOf(p->sourceObject->faces, e->halfedgeA->face);
        te.vertexA = PositionOf(p->sourceObject->vertices, e->halfedgeA->vertex);
        te.hasB = e->halfedgeB != nullptr;
        if (te.hasB) {
          te.faceB = PositionOf(p->sourceObject->faces, e->halfedgeB->face);
          te.vertexB = PositionOf(p->sourceObject->vertices, e->halfedgeB->vertex);
        }
        tp.edges.push_back(te);
      }
      ts.parts.push_back(tp);
    }
    for (const TKstring* t : sheet->texts) {
      numbers[t] = static_cast<int>(numbers.size()) + 1;
      TvdText tt;
      tt.box = {t->x, t->y, t->width, t->height};
      tt.lineGap = t->lineGap;
      tt.color = static_cast<std::uint32_t>(t->color);
      tt.pointSize = t->size;
      tt.font = t->font;
      tt.lines = t->lines;
      ts.texts.push_back(tt);
    }
    // Pictures above are numbered before pictures below, continuing after the texts.
    for (auto [list, out] : {std::pair{&sheet->imagesAbove, &ts.picturesAbove}, std::pair{&sheet->imagesBelow, &ts.picturesBelow}})
      for (const TKimage* i : *list) {
        numbers[i] = static_cast<int>(numbers.size()) + 1;
        out->push_back({{i->x, i->y, i->width, i->height}, ImageOf(i->texture->glImage)});
      }
    // Every group is numbered before any group's members are collected, so a group nested in
    // another group already has its number.
    for (const TKgroup* g : sheet->groups) numbers[g] = static_cast<int>(numbers.size()) + 1;
    // Groups exist only in sub-version 6.
    for (const TKgroup* g : sheet->groups) {
      std::vector<std::int32_t> members;
      // at() throws std::out_of_range for a child that was never numbered, which fails the test
      // instead of writing a wrong member.
      for (const TKelement* e : g->children) members.push_back(numbers.at(e));
      ts.groups.push_back(members);
    }
    f.sheet = ts;
  }
  TvdSettings& s = f.settings;
  s.drawFlap = doc.bDrawFlap;
  s.drawNumber = doc.bDrawNumber;
  s.edgeIdReverse = doc.bEdgeIdReverse;
  // Colours-and-textures is on only for face display mode 0.
  s.colorsAndTextures = g_faceDisplayMode == 0;
  s.cullEdge = doc.bCullEdge;
  s.angleEps = doc.iAngleEps;
  s.whiteBackLine = doc.bDrawWhiteBkLine;
  s.yama = doc.iYamaLineType;
  s.tani = doc.iTaniLineType;
  s.cut = doc.iCutLineType;
  s.edgeNumberFontSize = doc.iEdgeNumberFontSize;
  // Sub-version 4 has no custom paper size: it goes as A4.
  s.paperId = (sub == 4 && doc.paper.id == kPaperCustom) ? kPaperA4 : doc.paper.id;
  s.customWidth = doc.paper.customWidth;
  s.customHeight = doc.paper.customHeight;
  s.landscape = doc.paper.landscape;
  s.marginSide = doc.paper.marginSide;
  s.marginTop = doc.paper.marginTop;
  std::copy(doc.mountainDash, doc.mountainDash + 6, s.mountainDash.begin());
  std::copy(doc.valleyDash, doc.valleyDash + 6, s.valleyDash.begin());
  s.overlapPaint = doc.overlapPaint;
  s.defaultFlapWidth = doc.defaultFlapWidth;
  // Sub-version 4 has neither author nor comment; only 6 keeps the auto-merge option.
  s.author = doc.author;
  s.comment = doc.comment;
  s.autoMerge = g_autoMergeFlaps;
  return f;
}

class TvdWriterLayout : public ::testing::Test {
 protected:
  SavedGlobals globals_;
  ScopedUiRecorder ui_;
};

}  // namespace

// Each of the four combinations of auto-merge and face mode is encoded as sub-versions 4, 5 and 6,
// giving twelve comparisons.
TEST_F(TvdWriterLayout, EveryGenerationMatchesTheTables) {
  for (bool autoMerge : {true, false}) {
    for (int faceMode : {0, 1}) {
      g_autoMergeFlaps = autoMerge;
      g_faceDisplayMode = faceMode;
      // The document is built again after the globals are set, so it is made under the current
      // auto-merge and face mode.
      std::unique_ptr<PMdoc> doc = MakeRichDocument();
      for (int sub : {4, 5, 6}) {
        SCOPED_TRACE("sub-version " + std::to_string(sub) + (autoMerge ? ", auto-merge" : "") +
                     ", face mode " + std::to_string(faceMode));
        const std::string written = EncodeAs(*doc, sub);
        const std::string described = EncodeTvd(Describe(*doc, sub));
        // The sizes are compared first and a mismatch stops the case. After that, == inside
        // EXPECT_TRUE reports only that the bytes differ, without printing both byte strings.
        ASSERT_EQ(written.size(), described.size());
        EXPECT_TRUE(written == described);
      }
    }
  }
  // After all twelve encodings, nothing may have been sent to the recorded user interface.
  EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(TvdWriterLayout, DocumentWithoutSheetOrFaces) {
  g_autoMergeFlaps = true;
  // The test name says this document has no sheet or faces, so the paths of Describe without a
  // sheet are taken; for sub-version 6 that means minor version 1.
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  doc->codePage = 1252;
  // A non-ASCII author under code page 1252 checks the string encoding, although sub-version 4
  // stores no author.
  doc->author = L"Ægir";
  for (int sub : {4, 5, 6}) {
    SCOPED_TRACE(sub);
    EXPECT_EQ(EncodeAs(*doc, sub), EncodeTvd(Describe(*doc, sub)));
  }
}

TEST_F(TvdWriterLayout, TextsOfEveryKindInEveryGeneration) {
  std::unique_ptr<PMdoc> doc = MakeRichDocument();
  // The lines cover an empty line, a single ASCII letter, mixed wide and narrow characters, and a
  // character outside the Basic Multilingual Plane.
  doc->sheet->texts[0]->lines = {L"", L"a", L"全角と半角 mixed", L"\U0001F600 outside the BMP"};
  doc->sheet->texts[0]->lineGap = 2;
  for (int sub : {4, 5, 6}) {
    SCOPED_TRACE(sub);
    EXPECT_EQ(EncodeAs(*doc, sub), EncodeTvd(Describe(*doc, sub)));
  }
}
