// The cells a large part's faces and edges are filed in, so a page reads what lies near it: each
// question must give every item whose box meets its box (it may give more), in ascending order
// and once, whatever the items: points that are not finite, items far larger than a cell, items
// without a point, a part far from the sheet's origin.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/PartCells.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKelement.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

using Box = PartCells::Box;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool Meets(const Box& b, const double q[4]) {
  return b.x0 <= q[2] && b.x1 >= q[0] && b.y0 <= q[3] && b.y1 >= q[1];
}

bool Finite(const Box& b) {
  return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}

// Checks one question's answer: ascending, each once, every item that meets the box and every
// item whose box is not finite, and none that has no point.
void ExpectAnswer(const std::vector<Box>& boxes, const double q[4], const std::vector<std::uint32_t>& got,
                  const std::string& what) {
  EXPECT_TRUE(std::adjacent_find(got.begin(), got.end(), std::greater_equal<>()) == got.end())
      << what << ": ascending, each once";
  for (std::uint32_t i = 0; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    const bool given = std::binary_search(got.begin(), got.end(), i);
    if (b.x0 > b.x1 || b.y0 > b.y1) {
      EXPECT_FALSE(given) << what << ": item " << i << " has no point";
    } else if (!Finite(b) || std::isnan(q[0]) || Meets(b, q)) {
      EXPECT_TRUE(given) << what << ": item " << i << " (" << b.x0 << ", " << b.y0 << ")-(" << b.x1 << ", "
                         << b.y1 << ")";
    }
  }
}

TEST(PartCells, EveryQuestionGetsEveryItemItsBoxMeets) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> place(-50.0, 450.0), size(0.0, 3.0);
  std::vector<Box> boxes;
  for (int i = 0; i < 5000; ++i) {
    const double x = place(random), y = place(random);
    boxes.push_back({x, y, x + size(random), y + size(random)});
  }
  // Among them: a point, long items across the sheet, items with a point not finite, items
  // without a point, an item on the far edge.
  boxes.push_back({100, 100, 100, 100});
  boxes.push_back({-50, 200, 450, 201});
  boxes.push_back({300, -50, 300.5, 450});
  boxes.push_back({kNaN, kNaN, kNaN, kNaN});
  boxes.push_back({10, 10, kInf, 12});
  boxes.push_back({-kInf, 5, 7, 6});
  boxes.push_back({kInf, kInf, -kInf, -kInf});
  boxes.push_back({5, 9, 4, 10});
  boxes.push_back({452, 452, 453, 453});
  PartCells::Grid grid;
  grid.Build(boxes);

  const double questions[][4] = {
      {0, 0, 210, 297},         // a page
      {190, 0, 400, 297},       // the next
      {99.5, 99.5, 100, 100},   // touching the point
      {-1000, -1000, -900, -900},  // far outside
      {453, 453, 1000, 1000},   // touching the last item's corner
      {-kInf, -kInf, kInf, kInf},
      {kNaN, 0, 10, 10},        // not a box: everything
      {20, 20, 10, 10},         // inside out: what has no extent meets nothing
      {150, 150, 150, 150},
  };
  std::vector<std::uint32_t> got;
  for (const auto& q : questions) {
    grid.Query(q, got);
    ExpectAnswer(boxes, q, got,
                 "(" + std::to_string(q[0]) + ", " + std::to_string(q[1]) + ")-(" + std::to_string(q[2]) + ", " +
                     std::to_string(q[3]) + ")");
  }
  // Several boxes at once, overlapping, side by side, inside out, far off, not a box: the union
  // of their answers, ascending, each once.
  const std::vector<std::vector<std::array<double, 4>>> sets = {
      {},
      {{0, 0, 210, 297}},
      {{0, 0, 30, 30}, {20, 20, 60, 40}, {60, 0, 90, 20}, {30.5, 0, 59.5, 10}},
      {{100, 100, 101, 101}, {100, 100, 101, 101}, {20, 20, 10, 10}, {-1000, -1000, -900, -900}},
      {{0, 0, 10, 10}, {kNaN, 0, 10, 10}},
      {{-kInf, 0, 5, 5}, {400, 400, kInf, kInf}},
  };
  for (const auto& set : sets) {
    std::vector<std::uint32_t> expected;
    for (const auto& q : set) {
      grid.Query(q.data(), got);
      expected.insert(expected.end(), got.begin(), got.end());
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    grid.QueryAll(set, got);
    EXPECT_EQ(got, expected) << set.size() << " boxes";
  }
  // A page's answer is a small share of the sheet's items.
  const double page[4] = {0, 0, 100, 100};
  grid.Query(page, got);
  EXPECT_LT(got.size(), boxes.size() / 4);
  EXPECT_GT(grid.Bytes(), 0u);
}

TEST(PartCells, OddSetsOfItems) {
  struct Row {
    const char* name;
    std::vector<Box> boxes;
  };
  const Row rows[] = {
      {"none", {}},
      {"one point", {{3, 4, 3, 4}}},
      {"all at one point", std::vector<Box>(100, Box{1, 1, 1, 1})},
      {"none with a point", {{kNaN, kNaN, kNaN, kNaN}, {1, 1, 0, 0}}},
      {"one item far away widens the sheet past any cell count",
       {{0, 0, 1, 1}, {1, 1, 2, 2}, {1e300, 1e300, 1e300, 1e300}, {-1e300, 0, -1e300, 0}}},
      {"a line of items", [] {
         std::vector<Box> v;
         for (int i = 0; i < 1000; ++i) v.push_back({i * 0.5, 7, i * 0.5 + 0.5, 7});
         return v;
       }()},
      {"a part far from the origin",
       [] {
         std::vector<Box> v;
         for (int i = 0; i < 1000; ++i) v.push_back({1e7 + i % 40, 1e7 + i / 40, 1e7 + i % 40 + 1, 1e7 + i / 40 + 1});
         return v;
       }()},
  };
  for (const Row& r : rows) {
    PartCells::Grid grid;
    grid.Build(r.boxes);
    std::vector<std::uint32_t> got;
    for (const auto& q : std::vector<std::array<double, 4>>{
             {0, 0, 3, 4}, {-kInf, -kInf, kInf, kInf}, {1e7 + 10, 1e7 + 10, 1e7 + 12, 1e7 + 11}, {100, 6, 101, 8}}) {
      grid.Query(q.data(), got);
      ExpectAnswer(r.boxes, q.data(), got, r.name);
    }
  }
}

// On a part: every face with a corner or flap corner in the box and every edge with an end or
// flap corner there is given, but hidden folds; a part of few faces has its faces walked whole.
TEST(PartCells, APartsFacesAndEdgesNearABox) {
  std::unique_ptr<PMdoc> made = tvtest::MakeDocument();
  PMdoc& doc = *made;
  PMobject* grid = tvtest::AddTriangleGrid(*doc.model, 100, 1.0);
  tvtest::LayOutObject(doc, grid, std::vector<int>(grid->faces.size(), 0), tvtest::PlanarLayout(3.0, 20, 320));
  TKpart& part = *doc.sheet->parts.back();
  ASSERT_GE(part.faces.size(), PartCells::kMinFaces);
  // Outline edges cut or carrying flaps, folds inside drawn or hidden.
  int n = 0, m = 0;
  for (TKedge* e : part.edges) {
    if (e->halfedgeB) {
      e->lineType = ++m % 2 == 0 ? TKedge::kMountain : TKedge::kHiddenFold;
    } else if (++n % 3 == 0) {
      e->halfedgeA->flap.present = true;
      e->halfedgeA->flap.width = 9.0;
      e->halfedgeA->flap.ComputeOutline();
      e->lineType = TKedge::kFlapMountain;
    } else {
      e->lineType = TKedge::kCut;
    }
  }
  // The part moved off its layout place: boxes are in sheet millimetres.
  part.x += 13.25;
  part.y -= 4.5;
  const PartCells cells(part);
  auto sheet = [&](const Point2& p) { return Point2(part.x + p.x, part.y + p.y); };
  auto in = [](const Point2& p, const double q[4]) { return p.x >= q[0] && p.x <= q[2] && p.y >= q[1] && p.y <= q[3]; };
  const double questions[][4] = {{0, 0, 190, 277}, {190, 277, 380, 554}, {30, 30, 31, 31}, {320, -20, 360, 20}};
  std::vector<std::uint32_t> faces, edges;
  for (const auto& q : questions) {
    cells.Faces(q, faces);
    cells.Edges(q, edges);
    EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end()));
    EXPECT_TRUE(std::is_sorted(edges.begin(), edges.end()));
    EXPECT_LT(faces.size(), part.faces.size());
    for (std::uint32_t i = 0; i < part.faces.size(); ++i) {
      bool reaches = false;
      for (const PMhalfedge* c : part.faces[i]->corners) {
        reaches |= in(sheet(c->pos2d), q);
        if (c->flap.present) reaches |= in(sheet(c->flap.outer1), q) || in(sheet(c->flap.outer2), q);
      }
      if (reaches) {
        EXPECT_TRUE(std::binary_search(faces.begin(), faces.end(), i)) << "face " << i;
      }
    }
    for (std::uint32_t i = 0; i < part.edges.size(); ++i) {
      // A hidden fold draws nothing: it is never given.
      if (part.edges[i]->lineType == TKedge::kHiddenFold) {
        EXPECT_FALSE(std::binary_search(edges.begin(), edges.end(), i)) << "hidden fold " << i;
        continue;
      }
      const PMhalfedge* a = part.edges[i]->halfedgeA;
      bool reaches = in(sheet(a->pos2d), q) || in(sheet(a->next->pos2d), q);
      if (a->flap.present) reaches |= in(sheet(a->flap.outer1), q) || in(sheet(a->flap.outer2), q);
      if (reaches) {
        EXPECT_TRUE(std::binary_search(edges.begin(), edges.end(), i)) << "edge " << i;
      }
    }
  }
  // Read box after box by one walk, every edge comes once, and all together are what the same
  // boxes give one by one: the first box's cells, then only cells no box read before.
  {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double walk[][4] = {{0, 0, 190, 277}, {100, 100, 300, 300}, {30, 30, 31, 31}, {5000, 5000, 5001, 5001},
                              {190, 277, 380, 554}, {nan, 0, 1, 1}, {0, 0, 190, 277}};
    std::vector<std::uint8_t> read;
    std::vector<std::uint32_t> got, union1, union2;
    for (const auto& q : walk) {
      cells.Edges(q, edges);
      union1.insert(union1.end(), edges.begin(), edges.end());
      cells.EdgesNotRead(q, got, read);
      EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
      union2.insert(union2.end(), got.begin(), got.end());
    }
    std::sort(union2.begin(), union2.end());
    EXPECT_EQ(std::adjacent_find(union2.begin(), union2.end()), union2.end()) << "an edge read twice";
    std::sort(union1.begin(), union1.end());
    union1.erase(std::unique(union1.begin(), union1.end()), union1.end());
    EXPECT_EQ(union2, union1);
    cells.EdgesNotRead(walk[0], got, read);
    EXPECT_TRUE(got.empty()) << "every cell read by the box of no number";
  }
  // A preview holds them while it is open: neighbouring faces and edges have near numbers, and
  // the cells keep them in less than a byte an item.
  EXPECT_GT(cells.Bytes(), 0u);
  EXPECT_LT(cells.Bytes(), part.faces.size() + part.edges.size());
  // Filed on one thread or on two (the faces beside the edges, either thread taking runs of the
  // edges), the cells answer alike.
  {
    struct Threads {
      ~Threads() { SetWorkerThreadLimit(0); }
    } restore;
    SetWorkerThreadLimit(1);
    const PartCells one(part);
    SetWorkerThreadLimit(4, 1);
    const PartCells two(part);
    std::vector<std::uint32_t> a, b;
    for (const auto& q : questions) {
      one.Faces(q, a);
      two.Faces(q, b);
      EXPECT_EQ(a, b);
      one.Edges(q, a);
      two.Edges(q, b);
      EXPECT_FALSE(a.empty());
      EXPECT_EQ(a, b);
    }
    EXPECT_EQ(one.Bytes(), two.Bytes());
  }
}

}  // namespace
