// The whole result of unfolding, pinned: every part's faces in order, every corner's place,
// fold partners, pattern edges with their line types and flaps, the parts' places on the sheet
// and the edges' final priorities, for models that exercise the joining order (a sphere with
// mirror pairs, a torus of quads, a random height field that refuses many joins, a
// subdivided cube full of equal priorities, the same cube fitted to a page, and the unfold onto
// an existing layout). The fingerprints were taken from the unfolder as it stood before its
// joining loop was made faster; a change of any of them is a change of the result.
//
// Places are rounded to 1e-6 of a sheet unit before hashing so that the fingerprint does not
// depend on the last bit of the maths library's sine and cosine on another processor; the
// topology (which face, which corner, which fold) is hashed exactly.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/MirrorPairing.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "core/unfold/CUnfolder.h"
#include "core/unfold/PartLayout.h"
#include "support/DocBuilder.h"
#include "support/LayoutGuard.h"
#include "support/UiRecorder.h"

namespace {

using tvtest::LayoutGuard;

// FNV-1a over 64-bit words.
class Hash {
 public:
  void Int(std::int64_t v) {
    auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) {
      h_ ^= (u >> (8 * i)) & 0xFF;
      h_ *= 0x100000001b3ull;
    }
  }
  void Real(double v) {
    if (!std::isfinite(v)) {
      Int(std::isnan(v) ? 0x7FF8 : (v > 0 ? 0x7FF0 : -0x7FF0));
      return;
    }
    Int(std::llround(v * 1e6));
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ull;
};

std::string Hex(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%016" PRIx64, v);
  return text;
}

std::uint64_t Fingerprint(const PMdoc& doc) {
  // Faces and corners by their place in the model.
  std::map<const PMface*, std::int64_t> faceId;
  std::map<const PMhalfedge*, std::int64_t> cornerId;
  std::map<const PMedge*, std::int64_t> edgeId;
  std::int64_t nf = 0, ne = 0;
  for (const PMobject* o : doc.model->objects) {
    for (const PMface* f : o->faces) {
      faceId[f] = nf;
      for (std::size_t i = 0; i < f->corners.size(); ++i) cornerId[f->corners[i]] = nf * 64 + static_cast<std::int64_t>(i);
      ++nf;
    }
    for (const PMedge* e : o->edges) edgeId[e] = ne++;
  }
  auto corner = [&](const PMhalfedge* c) -> std::int64_t { return c ? cornerId.at(c) : -1; };
  Hash h;
  const TKsheet* sheet = doc.sheet;
  if (!sheet) return 0;
  h.Real(sheet->scale);
  h.Real(doc.defaultFlapWidth);
  h.Real(sheet->x);
  h.Real(sheet->y);
  h.Real(sheet->width);
  h.Real(sheet->height);
  h.Int(static_cast<std::int64_t>(sheet->parts.size()));
  for (const TKpart* p : sheet->parts) {
    h.Real(p->x);
    h.Real(p->y);
    h.Real(p->width);
    h.Real(p->height);
    h.Int(p->sourceObject ? 1 : 0);
    h.Int(static_cast<std::int64_t>(p->faces.size()));
    for (const PMface* f : p->faces) {
      h.Int(faceId.at(f));
      for (const PMhalfedge* c : f->corners) {
        h.Real(c->pos2d.x);
        h.Real(c->pos2d.y);
        h.Int(corner(c->partner));
        h.Int(c->flap.present ? 1 : 0);
        h.Real(c->flap.width);
        h.Real(c->flap.angleA);
        h.Real(c->flap.angleB);
      }
    }
    h.Int(static_cast<std::int64_t>(p->edges.size()));
    for (const TKedge* e : p->edges) {
      h.Int(corner(e->halfedgeA));
      h.Int(corner(e->halfedgeB));
      h.Int(e->edge ? edgeId.at(e->edge) : -1);
      h.Int(e->lineType);
      h.Int(e->kind);
      h.Int(e->boundaryFlapMode);
    }
  }
  for (const PMobject* o : doc.model->objects)
    for (const PMedge* e : o->edges) {
      h.Real(e->priority);
      h.Int(e->processed ? 1 : 0);
    }
  return h.value();
}

// An n x n height field with random heights, two materials in random patches: many joins are
// refused because they would overlap, and no join crosses a material border.
void AddRandomField(PMmodel& model, int n, unsigned seed) {
  std::mt19937 random(seed);
  const std::vector<Point3> v = tvtest::RandomHeightFieldCorners(n, random);
  std::vector<std::vector<int>> f;
  const int row = n + 1;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int p = j * row + i;
      if (random() & 1) {
        f.push_back({p, p + 1, p + row + 1});
        f.push_back({p, p + row + 1, p + row});
      } else {
        f.push_back({p, p + 1, p + row});
        f.push_back({p + 1, p + row + 1, p + row});
      }
    }
  PMobject* o = tvtest::AddMeshObject(model, v, f, L"field");
  tvtest::AddMaterial(model, L"red", 1.f, 0.f, 0.f);
  tvtest::AddMaterial(model, L"blue", 0.f, 0.f, 1.f);
  for (PMface* face : o->faces) {
    const Point3& c = face->centroid;
    face->material = (static_cast<int>(c.x / 4) + static_cast<int>(c.y / 3)) % 3 - 1;
  }
}

// A cube whose sides are k x k squares: every edge has the same length, the flat ones share
// priority 0 and the cube's edges share one priority; some edges are marked cut or keep-joined.
void AddSubdividedCube(PMmodel& model, int k) {
  std::vector<Point3> v;
  std::map<std::tuple<int, int, int>, int> index;
  auto vertex = [&](int x, int y, int z) {
    auto [it, added] = index.try_emplace({x, y, z}, static_cast<int>(v.size()));
    if (added) v.push_back({double(x), double(y), double(z)});
    return it->second;
  };
  std::vector<std::vector<int>> f;
  // Each side: origin o, axes u and w with u x w pointing out.
  struct Side {
    int o[3], u[3], w[3];
  };
  const Side sides[6] = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                         {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
                         {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (const Side& s : sides)
    for (int a = 0; a < k; ++a)
      for (int b = 0; b < k; ++b) {
        auto at = [&](int da, int db) {
          int p[3];
          for (int c = 0; c < 3; ++c) p[c] = s.o[c] * k + s.u[c] * (a + da) + s.w[c] * (b + db);
          return vertex(p[0], p[1], p[2]);
        };
        f.push_back({at(0, 0), at(1, 0), at(1, 1), at(0, 1)});
      }
  PMobject* o = tvtest::AddMeshObject(model, v, f, L"cube");
  for (std::size_t i = 0; i < o->edges.size(); ++i) {
    if (i % 17 == 3) o->edges[i]->designation = 1;
    if (i % 23 == 5) o->edges[i]->designation = 2;
  }
}

std::unique_ptr<PMdoc> Build(void (*add)(PMmodel&), double scale) {
  auto doc = tvtest::MakeDocument();
  add(*doc->model);
  tvtest::FinishModel(*doc->model);
  PairMirrorEdges(doc->model);
  doc->patternScale = scale;
  return doc;
}

struct Case {
  const char* name;
  void (*add)(PMmodel&);
  double scale;
  bool fit, keepInPages;
  std::uint64_t fingerprint;
};

TEST(UnfoldFingerprint, EveryModelUnfoldsExactlyAsBefore) {
  const Case cases[] = {
      {"sphere", [](PMmodel& m) { tvtest::AddUvSphere(m, 21, 40); }, 100.0, false, true, 0xaddae7cb90db36d1ull},
      {"torus", [](PMmodel& m) { tvtest::AddTorus(m, 24, 12); }, 30.0, false, true, 0x3ad335d526b7ad73ull},
      {"random field", [](PMmodel& m) { AddRandomField(m, 24, 5); }, 10.0, false, true, 0x04d5fd3cbc9c1d64ull},
      {"cube with ties", [](PMmodel& m) { AddSubdividedCube(m, 6); }, 8.0, false, false, 0x1c2706d488a4ffd5ull},
      {"cube fitted to a page", [](PMmodel& m) { AddSubdividedCube(m, 6); }, 8.0, true, false, 0x105a5daafc36d431ull},
  };
  for (const Case& c : cases) {
    LayoutGuard guard;
    ScopedUiRecorder ui;
    g_layoutFitToPage = c.fit;
    g_layoutKeepInPages = c.keepInPages;
    g_layoutPartSpacingMM = 4.0;
    auto doc = Build(c.add, c.scale);
    ASSERT_TRUE(UnfoldDocument(*doc)) << c.name;
    EXPECT_EQ(Hex(Fingerprint(*doc)), Hex(c.fingerprint)) << c.name;
  }
}

// The unfold onto an existing layout shares the joining loop: an old sphere unfolded, a new one
// with a band of faces moved, unfolded onto it.
TEST(UnfoldFingerprint, UnfoldOntoALayoutExactlyAsBefore) {
  LayoutGuard guard;
  ScopedUiRecorder ui;
  g_layoutFitToPage = false;
  g_layoutKeepInPages = true;
  g_layoutPartSpacingMM = 4.0;
  auto old = Build([](PMmodel& m) { tvtest::AddUvSphere(m, 17, 30); }, 50.0);
  ASSERT_TRUE(UnfoldDocument(*old));
  auto fresh = Build([](PMmodel& m) { tvtest::AddUvSphere(m, 17, 30); }, 50.0);
  for (PMvertex* v : fresh->model->objects[0]->vertices)
    if (v->y > 0.3 && v->y < 0.7) v->x *= 1.2;
  for (PMface* f : fresh->model->objects[0]->faces) f->ComputeNormal();
  fresh->model->UpdateEdgeGeometry();
  fresh->defaultFlapWidth = old->defaultFlapWidth;
  fresh->patternScale = old->patternScale;
  CUnfolder unfolder;
  ASSERT_TRUE(unfolder.UnfoldReusingLayout(*fresh, *old));
  EXPECT_EQ(Hex(Fingerprint(*fresh)), Hex(0x03ce57cc0b948c59ull));
}

}  // namespace
