#pragma once
// A uniform grid over boxes on the sheet, built once for an output job: which items of a list
// (face triangles, polylines, lines, labels) may lie in a window of the sheet. A query gives
// their indices in list order, so drawing the answer in that order draws the whole list with
// only the items that cannot reach the window left out.

#include <cstdint>
#include <vector>

class SheetBoxGrid {
 public:
  struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };

  // Indexes `boxes` (item i has box i). Items whose box is not finite, or spans a large part of
  // the grid, are answered by every query.
  void Build(const std::vector<Box>& boxes);
  // The items whose box meets the window [x0, x1] x [y0, y1] (borders included), and maybe a
  // few more, in increasing order.
  void Query(double x0, double y0, double x1, double y1, std::vector<std::uint32_t>& out) const;
  std::size_t size() const { return count_; }

 private:
  std::size_t count_ = 0;
  double ox_ = 0, oy_ = 0, cell_ = 1;
  int nx_ = 0, ny_ = 0;
  std::vector<std::uint32_t> start_;  // per cell, where its items begin in items_
  std::vector<std::uint32_t> items_;
  std::vector<std::uint32_t> everywhere_;
  mutable std::vector<std::uint32_t> seen_;
  mutable std::uint32_t epoch_ = 0;
};
