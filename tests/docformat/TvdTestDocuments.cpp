/*
 * Builds the documents the format tests share and wraps the binary loader and savers so tests work
 * on byte strings in memory. MakeRichDocument builds a cube and an open strip with the DocBuilder
 * helpers and finishes the model. It then lays both out on a sheet and only afterwards walks the
 * sheet's pattern edges, because those edges exist only after LayOutObject. ReadV4, EncodeV4 and
 * EncodeAs each use a loader or saver for one call. SavedGlobals copies two process-wide settings
 * that a read may change and writes them back when it goes out of scope.
 */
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
#include "docformat/CLoaderWorkInfoV4.h"
#include "docformat/CSaverWorkInfoV3.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace tvdtest {

namespace {

// Each byte is i * 31 + seed cut to a byte, so seed 5 gives 5, 36, 67, 98, ... and different seeds
// give different but repeatable images. The image is made with new and handed on to the caller.
RGBImage* Pattern(int w, int h, int seed) {
  auto* image = new RGBImage(w, h);
  for (std::size_t i = 0; i < image->pixels.size(); ++i)
    image->pixels[i] = static_cast<unsigned char>(i * 31 + seed);
  return image;
}

}  // namespace

std::unique_ptr<PMdoc> MakeRichDocument() {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  PMmodel& model = *doc->model;
  PMobject* cube = tvtest::AddCube(model, 2.0);
  PMobject* strip = tvtest::AddOpenStrip(model, 3);
  strip->name = L"帯";
  // AddMaterial returns the new material's index, which the faces below use as their material.
  const int paper = tvtest::AddMaterial(model, L"紙の色", 0.2f, 0.4f, 0.6f);
  model.materials[paper]->SetImage(Pattern(3, 2, 5));
  model.materials[paper]->shininess = 20.0f;
  tvtest::AddMaterial(model, L"plain", 0.9f, 0.9f, 0.9f);
  cube->faces[0]->material = paper;
  // Face 1 uses material index 1 directly.
  cube->faces[1]->material = 1;
  for (PMface* f : cube->faces)
    for (std::size_t i = 0; i < f->corners.size(); ++i) {
      // u rises and v falls by 0.25 per corner, so the corner at i = 2 gets (0.5, 0.5); each
      // corner of a face has its own pair.
      f->corners[i]->u = 0.25 * static_cast<double>(i);
      f->corners[i]->v = 1.0 - 0.25 * static_cast<double>(i);
    }
  cube->edges[0]->designation = 1;
  cube->edges[1]->designation = 2;
  cube->edges[2]->subdivMark = true;
  tvtest::FinishModel(model);

  // The cube's faces are spread over the sheet by a made-up projection; the strip lies flat.
  auto cubePosition = [](const PMhalfedge* h) {
    // Vertex (1, 0, 1) lands at (10 + 3, 0 + 7) = (13, 7); the z terms keep faces that share x and
    // y apart on the sheet.
    return Point2(10.0 * h->vertex->x + 3.0 * h->vertex->z, 10.0 * h->vertex->y + 7.0 * h->vertex->z);
  };
  // One part index per face: the six faces alternate between parts 0 and 1, so the cube is cut
  // into two parts, and the strip's three faces all go to part 2.
  tvtest::LayOutObject(*doc, cube, {0, 1, 0, 1, 0, 1}, cubePosition);
  tvtest::LayOutObject(*doc, strip, {2, 2, 2}, tvtest::PlanarLayout(10.0, 0.0, 60.0));
  TKsheet* sheet = doc->sheet;

  // n counts only pattern edges that are not folds. The boundary modes therefore cycle 0 to 3,
  // every other cut edge gets a flap, and the second colour channel cycles 0, 0.25, 0.5.
  int n = 0;
  bool hidden = false;
  for (TKpart* part : sheet->parts)
    for (TKedge* e : part->edges) {
      PMhalfedge* a = e->halfedgeA;
      // An edge with a second half-edge is a fold. Only the first fold met is marked hidden, and
      // folds do not advance n.
      if (e->halfedgeB) {
        if (!hidden) e->foldHidden = hidden = true;
        continue;
      }
      // A first half-edge without a twin lies on an open boundary, which only the strip has; any
      // other non-fold edge is a cut edge of the cube.
      if (!a->twin) {
        e->boundaryFlapMode = n % 4;  // open boundary of the strip
      } else if (n % 2 == 0) {
        a->flap.present = true;       // a flap on a cut edge of the cube
        a->flap.width = 4.5;
        a->flap.angleA = 0.6;
        a->flap.angleB = 0.9;
        a->flap.color[0] = 0.75f;
        a->flap.color[2] = 0.125f;
      }
      a->edgeColor[1] = (n % 3) * 0.25f;
      ++n;
    }

  auto* text = new TKstring();
  text->x = 5;
  text->y = 100;
  text->width = 40;
  text->height = 12;
  text->lines = {L"日本語のテキスト", L"二行目 (second line)"};
  text->font = L"ＭＳ 明朝";
  text->size = 12;
  text->lineGap = 3;
  text->color = 0x00123456;
  sheet->texts.push_back(text);

  // k = 0 makes a 4x4 texture for a picture above the parts; k = 1 makes a 3x3 texture for a
  // mirrored picture below them.
  for (int k = 0; k < 2; ++k) {
    auto* texture = new PMmaterial();
    texture->SetImage(k == 0 ? Pattern(4, 4, 9) : Pattern(3, 3, 17));
    sheet->textures.push_back(texture);
    auto* picture = new TKimage();
    picture->texture = texture;
    picture->x = 70 + 10 * k;
    picture->y = 20;
    picture->width = k == 0 ? 16 : -12;  // a picture may be mirrored
    picture->height = 16;
    (k == 0 ? sheet->imagesAbove : sheet->imagesBelow).push_back(picture);
  }

  // inner holds part 0 and the text, and outer holds inner and part 1, giving two levels of
  // nesting. join sets both the child list and the child's parent, so the two stay consistent.
  auto* inner = new TKgroup();
  auto* outer = new TKgroup();
  sheet->groups = {inner, outer};
  auto join = [](TKgroup* g, TKelement* e) {
    g->children.push_back(e);
    e->parent = g;
  };
  join(inner, sheet->parts[0]);
  join(inner, text);
  join(outer, inner);
  join(outer, sheet->parts[1]);

  // The sheet's scale and the document's patternScale are kept equal.
  sheet->scale = 10.0;
  sheet->flipped = true;
  doc->patternScale = 10.0;

  doc->showAuthorInfo = true;
  doc->bDrawFlap = true;
  doc->bDrawNumber = true;
  doc->bCullEdge = false;
  doc->iAngleEps = 170;
  doc->bDrawWhiteBkLine = true;
  doc->iYamaLineType = 0;
  doc->iTaniLineType = 3;
  doc->iCutLineType = 1;
  doc->paper.id = kPaperCustom;
  doc->paper.customWidth = 300.0;
  doc->paper.customHeight = 400.0;
  doc->paper.landscape = 1;
  doc->paper.marginSide = 10;
  doc->paper.marginTop = 12;
  const double mountain[6] = {3, 1, 1, 1, -1, -1};
  const double valley[6] = {2, 2, -1, -1, -1, -1};
  for (int i = 0; i < 6; ++i) {
    doc->mountainDash[i] = mountain[i];
    doc->valleyDash[i] = valley[i];
  }
  doc->overlapPaint = true;
  doc->defaultFlapWidth = 5.0;
  doc->author = L"作者の名前";
  doc->comment = L"コメント\n二行目";
  doc->codePage = 932;

  // Each part's bounds are computed with flaps shown, because bDrawFlap is set. The sheet's bounds
  // are updated only after all parts have theirs.
  for (TKpart* part : sheet->parts) part->UpdateBoundsShowingFlaps(doc->bDrawFlap);
  sheet->UpdateBounds(false);
  return doc;
}

// The copies are taken at construction. The destructor restores them even when a test leaves its
// scope early through a failed ASSERT.
SavedGlobals::SavedGlobals() : faceDisplayMode_(g_faceDisplayMode), autoMergeFlaps_(g_autoMergeFlaps) {}
SavedGlobals::~SavedGlobals() {
  g_faceDisplayMode = faceDisplayMode_;
  g_autoMergeFlaps = autoMergeFlaps_;
}

// The document is returned whatever the loader's result, so callers can check what a refused read
// left behind.
std::unique_ptr<PMdoc> ReadV4(const std::string& bytes, int& result, bool append) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  CLoaderWorkInfoV4 loader(L"(memory)", doc.get(), append);
  result = loader.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return doc;
}

// Encode's return value is not checked here; EncodeAs is the variant that clears the bytes on
// failure.
std::string EncodeV4(PMdoc& doc) {
  CSaverWorkInfoV4 saver(L"(memory)", &doc);
  std::string bytes;
  saver.Encode(bytes);
  return bytes;
}

// Sub-version 6 goes to the V4 saver and any other value to the V3 saver with that sub-version. On
// failure the bytes are cleared, so an empty string means nothing was written.
std::string EncodeAs(PMdoc& doc, int subVersion) {
  std::string bytes;
  if (subVersion == 6) {
    CSaverWorkInfoV4 saver(L"(memory)", &doc);
    if (!saver.Encode(bytes)) bytes.clear();
  } else {
    CSaverWorkInfoV3 saver(L"(memory)", &doc, subVersion);
    if (!saver.Encode(bytes)) bytes.clear();
  }
  return bytes;
}

}  // namespace tvdtest
