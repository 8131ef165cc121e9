// Documents built to be slow or large to read: faces of thousands of corners, faces that run
// between the same two vertices over and over. They are read whole (or refused), and the corners
// their records name are the ones a search in ring order names. That the time grows with the
// document and not with its square is measured by bench_hostile_inputs, at up to 100,000 corners.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ManyCornerDocument.h"
#include "TvdTestDocuments.h"
#include "core/mesh/PMedge.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/PMvertex.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CSaverWorkInfoV3.h"
#include "docformat/CSaverWorkInfoV4.h"
#include "docformat/OpenTvdFile.h"
#include "docformat/ReaderSupport.h"
#include "platform/TempFolder.h"
#include "platform/codepage.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/TvdByteBuilder.h"
#include "support/TvdTextBuilder.h"
#include "support/UiRecorder.h"

using namespace tvdtest;

namespace {

// ---------------------------------------------------------------------------------------
// The corner lookups against a plain search of the face in ring order.

PMhalfedge* SearchRunning(PMface* face, const PMvertex* from, const PMvertex* to, const PMhalfedge* taken) {
  for (PMhalfedge* h : face->corners)
    if (h->vertex == from && h->next && h->next->vertex == to && !h->edge && h != taken) return h;
  return nullptr;
}

PMhalfedge* SearchPatternEdge(PMface* face, const PMvertex* vertex, const PMface* foldFace, const PMvertex* foldVertex) {
  for (PMhalfedge* h : face->corners) {
    if (h->vertex != vertex || h->tkedge) continue;
    const PMhalfedge* p = h->partner;
    if (!foldFace ? !p : (p && p->face == foldFace && p->vertex == foldVertex && !p->tkedge)) return h;
  }
  return nullptr;
}

PMhalfedge* SearchVertex(PMface* face, const PMvertex* vertex) {
  for (PMhalfedge* h : face->corners)
    if (h->vertex == vertex) return h;
  return nullptr;
}

// Two faces of `n` corners each over a handful of vertices, so that every vertex and every
// run between two vertices comes up many times.
struct Faces {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  PMobject* object = nullptr;
  std::vector<PMface*> faces;
  std::vector<PMhalfedge*> corners;  // of both faces, in order

  Faces(int n, std::mt19937& random) {
    object = new PMobject(doc->model);
    doc->model->objects.push_back(object);
    for (int v = 0; v < 5; ++v) object->vertices.push_back(new PMvertex(v, v * v, 0));
    for (int f = 0; f < 2; ++f) {
      auto* face = new PMface(object);
      object->faces.push_back(face);
      faces.push_back(face);
      for (int c = 0; c < n; ++c) face->corners.push_back(new PMhalfedge(object->vertices[random() % 5], face));
      face->LinkCorners();
      corners.insert(corners.end(), face->corners.begin(), face->corners.end());
    }
  }
  int Index(const PMhalfedge* h) const {
    for (std::size_t i = 0; i < corners.size(); ++i)
      if (corners[i] == h) return static_cast<int>(i);
    return -1;
  }
};

// The same steps on two copies of the same faces: one looked up through CornerFinder, the other
// searched corner by corner; every lookup must name the same corner.
TEST(CornerFinder, NamesTheCornersASearchInRingOrderNames) {
  for (int n : {6, 16, 17, 60, 400}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("corners " + std::to_string(n) + ", seed " + std::to_string(seed));
      std::mt19937 shapeA(seed), shapeB(seed), steps(seed * 7919u);
      Faces a(n, shapeA), b(n, shapeB);
      tvd::CornerFinder finder;
      PMedge* marker = reinterpret_cast<PMedge*>(&a);  // only compared with null

      // Edge records, as the binary reader resolves them: half-edge A, then B passing over A.
      for (int i = 0; i < 4 * n; ++i) {
        const int fa = static_cast<int>(steps() % 2), fb = static_cast<int>(steps() % 3);
        const int u = static_cast<int>(steps() % 5), v = static_cast<int>(steps() % 5);
        PMhalfedge* ra = finder.FreeRunning(a.faces[fa], a.object->vertices[u], a.object->vertices[v]);
        PMhalfedge* rb = SearchRunning(b.faces[fa], b.object->vertices[u], b.object->vertices[v], nullptr);
        ASSERT_EQ(a.Index(ra), b.Index(rb)) << "edge " << i;
        if (!ra) continue;
        PMhalfedge* sa = nullptr;
        PMhalfedge* sb = nullptr;
        if (fb < 2) {
          sa = finder.FreeRunning(a.faces[fb], a.object->vertices[v], a.object->vertices[u], ra);
          sb = SearchRunning(b.faces[fb], b.object->vertices[v], b.object->vertices[u], rb);
          ASSERT_EQ(a.Index(sa), b.Index(sb)) << "edge " << i << " B";
        }
        ra->edge = rb->edge = marker;
        if (sa) {
          sa->edge = sb->edge = marker;
          if (steps() % 2) {  // a fold: pattern partners
            ra->partner = sa;
            sa->partner = ra;
            rb->partner = sb;
            sb->partner = rb;
          }
        }
      }
      finder.Clear();

      // Pattern-edge records: mostly ones that fit a corner, some that fit none.
      TKedge* pattern = reinterpret_cast<TKedge*>(&b);
      for (int i = 0; i < 4 * n; ++i) {
        const std::size_t pick = steps() % a.corners.size();
        const PMhalfedge* like = a.corners[pick];
        const int f = like->face == a.faces[0] ? 0 : 1;
        int vertex = static_cast<int>(std::find(a.object->vertices.begin(), a.object->vertices.end(), like->vertex) -
                                      a.object->vertices.begin());
        if (steps() % 8 == 0) vertex = static_cast<int>(steps() % 5);
        const bool fold = like->partner && steps() % 8 != 0;
        const int foldFace = fold ? (like->partner->face == a.faces[0] ? 0 : 1) : -1;
        const int foldVertex = fold ? static_cast<int>(std::find(a.object->vertices.begin(), a.object->vertices.end(),
                                                                  like->partner->vertex) -
                                                        a.object->vertices.begin())
                                    : -1;
        PMhalfedge* ra = finder.FreeForPatternEdge(a.faces[f], a.object->vertices[vertex],
                                                   fold ? a.faces[foldFace] : nullptr,
                                                   fold ? a.object->vertices[foldVertex] : nullptr);
        PMhalfedge* rb = SearchPatternEdge(b.faces[f], b.object->vertices[vertex], fold ? b.faces[foldFace] : nullptr,
                                           fold ? b.object->vertices[foldVertex] : nullptr);
        ASSERT_EQ(a.Index(ra), b.Index(rb)) << "pattern edge " << i;
        if (!ra) continue;
        ra->tkedge = rb->tkedge = pattern;
        if (fold) ra->partner->tkedge = rb->partner->tkedge = pattern;
      }

      for (int f = 0; f < 2; ++f)
        for (int v = 0; v < 5; ++v)
          ASSERT_EQ(a.Index(finder.WithVertex(a.faces[f], a.object->vertices[v])),
                    b.Index(SearchVertex(b.faces[f], b.object->vertices[v])));
      for (PMhalfedge* h : a.corners) h->edge = nullptr, h->tkedge = nullptr;
      for (PMhalfedge* h : b.corners) h->edge = nullptr, h->tkedge = nullptr;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Hostile documents.

// Far past the faces that the readers search corner by corner, small enough to be read in a few
// seconds under the sanitizers; bench_hostile_inputs reads the same documents at up to 100,000
// corners and times them.
constexpr int kCorners = 4000;

TEST(TvdHostile, ReadOrRefusedWhole) {
  ScopedUiRecorder ui;
  SavedGlobals globals;
  for (const HostileDocument& c : HostileManyCornerDocuments(kCorners)) {
    SCOPED_TRACE(c.name);
    TempFolder temp("tvd_hostile");
    std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
    int kind = 0;
    std::string failure;
    const int result = OpenTvdFromMemory(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(),
                                         doc.get(), false, kind, &failure);
    ASSERT_EQ(result, c.result) << failure;
    if (result != 0) {
      EXPECT_FALSE(failure.empty());
      EXPECT_TRUE(doc->model->objects.empty());
      continue;
    }
    ASSERT_EQ(doc->model->objects.size(), 1u);
    const PMobject* object = doc->model->objects[0];
    ASSERT_EQ(object->faces.size(), 1u);
    EXPECT_EQ(object->faces[0]->corners.size(), static_cast<std::size_t>(kCorners));
    ASSERT_TRUE(doc->sheet);
    if (c.edges >= 0) {
      EXPECT_EQ(object->edges.size(), static_cast<std::size_t>(c.edges));
      EXPECT_EQ(doc->sheet->parts[0]->edges.size(), static_cast<std::size_t>(c.patternEdges));
    }
    for (const PMhalfedge* h : object->faces[0]->corners) {
      ASSERT_NE(h->edge, nullptr);
      ASSERT_NE(h->tkedge, nullptr);
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  }
  EXPECT_TRUE(ui->messages().empty());
}

// Saving checks that the document reads back: the face of many corners is read once more. A
// face that goes round three vertices has its pattern edges put in ring order in groups of a
// third of its corners each.
TEST(TvdHostile, FaceOfManyCornersIsSavedAndReadBack) {
  ScopedUiRecorder ui;
  SavedGlobals globals;
  const struct {
    const char* name;
    std::unique_ptr<PMdoc> doc;
    std::size_t edges;
  } cases[] = {
      {"round a circle", FaceOfManyCornersDocument(kCorners), static_cast<std::size_t>(kCorners)},
      {"round a triangle again and again", FaceRoundATriangleDocument(kCorners), static_cast<std::size_t>(kCorners)},
  };
  TempFolder folder("tvd_hostile");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int subVersion : {6, 5}) {
      SCOPED_TRACE(subVersion);
      const std::wstring path = Utf8ToWide((folder.path() / "many.tvd").string());
      std::string error;
      ASSERT_EQ(subVersion == 6 ? SaveWorkInfoV4(path, c.doc.get(), &error)
                                : SaveWorkInfoV3(path, c.doc.get(), 5, &error),
                0)
          << error;
      std::unique_ptr<PMdoc> back = tvtest::MakeDocument();
      int kind = 0;
      ASSERT_EQ(OpenTvdFile(path, back.get(), true, kind), 0);
      EXPECT_EQ(back->model->objects[0]->edges.size(), c.edges);
      EXPECT_EQ(back->sheet->parts[0]->edges.size(), c.edges);
    }
  }
}

}  // namespace
