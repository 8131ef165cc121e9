// The order in which the writers store a part's pattern edges. Records that name the same
// corners by face and vertex (a face that visits a vertex more than once) are stored in the
// ring order of their corners; the order is found through an index of each face's ring. Every
// document must be written to exactly the bytes that ordering each group by a search along the
// ring gave, whatever order the part's list holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "TvdTestDocuments.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "support/UiRecorder.h"

using namespace tvdtest;

namespace {

// The order as it was found before: each group of records naming the same corners sorted by a
// search along the face's ring for every comparison.
std::vector<TKedge*> OrderSearchingTheRing(const TKpart* part) {
  std::vector<TKedge*> order(part->edges);
  using Key = std::tuple<std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t>;
  auto number = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
  std::vector<std::pair<Key, std::size_t>> keys;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const PMhalfedge* a = order[i]->halfedgeA;
    const PMhalfedge* b = order[i]->halfedgeB;
    if (a) keys.emplace_back(Key(number(a->face), number(a->vertex), number(b ? b->face : nullptr), number(b ? b->vertex : nullptr)), i);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<TKedge*> group;
  std::size_t first = 0;
  while (first < keys.size()) {
    std::size_t last = first + 1;
    while (last < keys.size() && keys[last].first == keys[first].first) ++last;
    if (last - first >= 2) {
      const std::vector<PMhalfedge*>& ring = order[keys[first].second]->halfedgeA->face->corners;
      auto ringPlace = [&ring](const TKedge* e) { return std::find(ring.begin(), ring.end(), e->halfedgeA) - ring.begin(); };
      group.clear();
      for (std::size_t k = first; k < last; ++k) group.push_back(order[keys[k].second]);
      std::stable_sort(group.begin(), group.end(),
                       [&](const TKedge* x, const TKedge* y) { return ringPlace(x) < ringPlace(y); });
      for (std::size_t k = first; k < last; ++k) order[keys[k].second] = group[k - first];
    }
    first = last;
  }
  return order;
}

// A planar object laid out flat, the faces in the parts `partOfFace` gives.
std::unique_ptr<PMdoc> FlatDocument(const std::vector<Point3>& points, const std::vector<std::vector<int>>& faces,
                                    const std::vector<int>& partOfFace) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  PMobject* o = tvtest::AddMeshObject(*doc->model, points, faces, L"shape");
  tvtest::FinishModel(*doc->model);
  tvtest::LayOutObject(*doc, o, partOfFace, tvtest::PlanarLayout(10.0));
  return doc;
}

std::vector<Point3> Circle(int n) {
  std::vector<Point3> points;
  for (int i = 0; i < n; ++i) points.push_back({std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n), 0});
  return points;
}

// `turns` times round the first `n` points.
std::vector<int> Round(int n, int turns) {
  std::vector<int> ring;
  for (int t = 0; t < turns; ++t)
    for (int i = 0; i < n; ++i) ring.push_back(i);
  return ring;
}

}  // namespace

TEST(TvdPatternEdgeOrder, WrittenBytesAsOrderingBySearchingTheRing) {
  ScopedUiRecorder ui;
  SavedGlobals globals;
  const struct {
    const char* name;
    std::unique_ptr<PMdoc> (*make)();
    bool sharedCorners;  // some records name the same corners (and so stand against ring order)
  } cases[] = {
      {"grid in two parts",
       [] {
         std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
         PMobject* grid = tvtest::AddTriangleGrid(*doc->model, 6);
         tvtest::FinishModel(*doc->model);
         std::vector<int> parts(grid->faces.size());
         for (std::size_t i = 0; i < parts.size(); ++i) parts[i] = i < parts.size() / 2 ? 0 : 1;
         tvtest::LayOutObject(*doc, grid, parts, tvtest::PlanarLayout(10.0));
         return doc;
       },
       false},
      // Faces that visit a vertex twice, once with a fold there and once on the outline: their
      // records name different corners.
      {"keyhole",
       [] {
         return FlatDocument({{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {0, 6, 0}, {2, 2, 0}, {4, 2, 0}, {4, 4, 0}, {2, 4, 0}},
                             {{0, 1, 2, 3, 0, 4, 7, 6, 5, 4}}, {0});
       },
       false},
      {"through a corner, neighbours joined",
       [] {
         return FlatDocument({{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {-2, 0, 0}, {-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}},
                             {{0, 1, 2, 0, 3, 4}, {1, 0, 5}, {0, 2, 6}}, {0, 0, 0});
       },
       false},
      // Two outline corners on the vertex the lobes share.
      {"through a corner, alone",
       [] {
         return FlatDocument({{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {-2, 0, 0}, {-1, -1, 0}}, {{0, 1, 2, 0, 3, 4}}, {0});
       },
       true},
      {"3,000 times round a triangle", [] { return FlatDocument(Circle(3), {Round(3, 3000)}, {0}); }, true},
      {"twice round 500 vertices", [] { return FlatDocument(Circle(500), {Round(500, 2)}, {0}); }, true},
      {"back and forth between two vertices", [] { return FlatDocument(Circle(2), {Round(2, 1000)}, {0}); }, true},
      {"two faces of many groups in separate parts",
       [] {
         return FlatDocument(Circle(40), {Round(40, 3), {0, 20, 10, 0, 30, 20}}, {0, 1});
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<PMdoc> doc = c.make();
    ASSERT_TRUE(doc->sheet);
    // The list against ring order: reversed, so every group of records naming the same
    // corners stands in the reverse of its ring order.
    bool outOfOrder = false;
    for (TKpart* part : doc->sheet->parts) {
      std::reverse(part->edges.begin(), part->edges.end());
      outOfOrder = outOfOrder || OrderSearchingTheRing(part) != part->edges;
    }
    EXPECT_EQ(outOfOrder, c.sharedCorners);
    for (int subVersion : {6, 5, 4}) {
      SCOPED_TRACE(subVersion);
      const std::string listed = EncodeAs(*doc, subVersion);
      // The same document with every list already in the order the search gives.
      std::vector<std::vector<TKedge*>> kept;
      for (TKpart* part : doc->sheet->parts) {
        kept.push_back(part->edges);
        part->edges = OrderSearchingTheRing(part);
      }
      const std::string searched = EncodeAs(*doc, subVersion);
      for (std::size_t p = 0; p < kept.size(); ++p) doc->sheet->parts[p]->edges = kept[p];
      ASSERT_FALSE(listed.empty());
      EXPECT_TRUE(listed == searched) << "the bytes differ (" << listed.size() << " and " << searched.size()
                                        << " bytes)";
    }
  }
  EXPECT_TRUE(ui->messages().empty());
}
