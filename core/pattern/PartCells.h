#pragma once
// Where the faces and the pattern edges of one large part lie on the sheet, so that the work for
// a window of the sheet (a page of a preview or a PDF file, one picture) reads what lies near
// the window alone instead of walking a part of a million faces again for each window.
//
// Each face and each edge is filed once, under the cell of a uniform grid that holds the low
// corner of its box; a question widens its box by the size of the largest item filed. Items much
// larger than a cell, and items with a point that is not finite, are kept apart and given to
// every question. Once built it is only read, by any number of threads; it holds for one state
// of the part (its place, corners and flaps).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class TKpart;

class PartCells {
 public:
  // Below this many faces a part is walked whole: its cells would save nothing. A test lowers it
  // to have small parts take the road of large ones.
  static constexpr std::size_t kMinFaces = 5000;
  static inline std::size_t minFaces = kMinFaces;

  explicit PartCells(const TKpart& part);

  // The numbers in part.faces of the faces whose boxes (their corners and the outer corners of
  // their flaps, in sheet millimetres) may meet the box (x0, y0, x1, y1), ascending: every one
  // that does, and perhaps others.
  void Faces(const double box[4], std::vector<std::uint32_t>& out) const;
  // The faces Faces gives for any of the boxes (each x0, y0, x1, y1), ascending, each once.
  void FacesOfBoxes(const std::vector<std::array<double, 4>>& boxes, std::vector<std::uint32_t>& out) const;
  // Likewise the numbers in part.edges of its edges that draw a line or carry a flap (a hidden
  // fold, line type 3, is never given): an edge's box holds the segment from its first corner to
  // that corner's next, and a flap edge's its flap too.
  void Edges(const double box[4], std::vector<std::uint32_t>& out) const;
  // The same, but for one walk that reads many boxes, each edge once: the edges of the cells
  // `read` marks are left out, and the cells read now are marked (an empty `read` is made to
  // size at the first call).
  void EdgesNotRead(const double box[4], std::vector<std::uint32_t>& out, std::vector<std::uint8_t>& read) const;
  // The bytes it holds.
  std::size_t Bytes() const;

  struct Box {
    double x0, y0, x1, y1;
  };
  class Grid {
   public:
    // Files item i of `boxes` (a box with x0 > x1 is filed nowhere: the item has no point).
    void Build(const std::vector<Box>& boxes);
    void Query(const double box[4], std::vector<std::uint32_t>& out) const;
    // What Query gives for any of the boxes, each item once: the cells of all of them are read
    // once each.
    void QueryAll(const std::vector<std::array<double, 4>>& boxes, std::vector<std::uint32_t>& out) const;
    // What Query gives, but from the cells `read` does not mark (one more place stands for the
    // items kept apart), which it then marks; `read` is made to size when empty.
    void QueryNotRead(const double box[4], std::vector<std::uint32_t>& out, std::vector<std::uint8_t>& read) const;
    std::size_t Bytes() const;

   private:
    // The column or row of a coordinate, those outside the grid (and not a number) in the
    // nearest.
    std::uint32_t Cell(double at, double from, std::uint32_t count) const;
    std::uint32_t Column(double x) const { return Cell(x, x0_, nx_); }
    std::uint32_t Row(double y) const { return Cell(y, y0_, ny_); }

    // The columns and rows of the cells that may hold an item meeting the box (no coordinate
    // of it not a number); false when there are none.
    bool CellsOf(const double box[4], std::uint32_t& c0, std::uint32_t& c1, std::uint32_t& r0,
                 std::uint32_t& r1) const;
    // Appends the items of cells [from, to) (in one row) to out.
    void Read(std::size_t from, std::size_t to, std::vector<std::uint32_t>& out) const;

    double x0_ = 0, y0_ = 0, cell_ = 1, reach_ = 0;
    std::uint32_t nx_ = 0, ny_ = 0;
    // A preview holds the cells of its large parts while it is open, so they are kept packed:
    // each cell's items ascending, the first in `width_` bits, each next as the gap from the one
    // before in an Elias gamma code (neighbouring faces and edges mostly have near numbers, so
    // a gap takes a few bits where a number took 32).
    std::vector<std::uint64_t> bits_;   // most significant bit first, one word of padding
    std::vector<std::uint64_t> start_;  // the bit where each cell's items begin, and the end
    std::vector<std::uint32_t> apart_;  // given to every question
    std::size_t filed_ = 0;             // the items in the cells
    unsigned width_ = 1;
  };

 private:
  Grid faces_, edges_;
};
