#pragma once
// Unfolding a 3D model into pattern parts.

class PMhalfedge;
class TKpart;

class CUnfolder {
 public:
  // Turns a freshly unfolded part in its own plane so that the direction along which most of
  // its edge length runs is vertical on the page, then makes it at least as tall as wide. Only
  // the corners' 2D positions change; the part's position and box are left to the caller.
  static void OrientPart(TKpart* part);
};

// For two corners a and b with unit directions ua and ub towards their next corners: the 2D
// length of b when they are nearly parallel (|ua . ub| > 0.99), 0 when nearly perpendicular
// (< 0.01), -2 otherwise.
double ParallelEdgeLength(const PMhalfedge* a, const PMhalfedge* b);
