#pragma once
// What a pattern renderer prepares once for its output job (a print, a preview, a PDF file, a
// bitmap export) and reuses for every page and tile: the clipped flap outlines, the face
// triangles in sheet millimetres, the index of its polylines, the edge labels to write, and
// grids that tell which of them can reach a tile. Each part is made on first use and made again only when a display switch it
// depends on has changed (its key), so a toggle redraws without redoing the rest. Dropped with
// the renderer's Clear at the job's end.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/geometry/Geometry2D.h"
#include "core/pattern/PartCells.h"
#include "core/pattern/TKsheet.h"
#include "output/PatternRenderer.h"
#include "output/SheetBoxGrid.h"

class PMhalfedge;
class PMmaterial;
class TKpart;

// What comes within this many millimetres of a job's window can paint in it: strokes at least a
// pixel wide and faces rounded to pixels, down to a fifth of a pixel per mm (a preview at its
// smallest zoom shows three times more).
constexpr double kWindowMargin = 10.0;

// A face rasteriser triangle before it is placed on a bitmap: sheet millimetres.
struct SheetTriangle {
  Point2 p[3];
  double u[3] = {0, 0, 0};
  double v[3] = {0, 0, 0};
  int material = -1;
  bool flap = false;
  // A flap is one triangle when its outer corners lie less than 2 pixels apart and two
  // otherwise: 1 = drawn only below 2 pixels, 2 = only from 2 pixels, 0 = always.
  std::uint8_t whenGap = 0;
  double gapMM = 0;  // between the flap's outer corners
  // Whether a flap with its outer corners `gapMM` apart is drawn as one triangle at this scale.
  static bool Narrow(double gapMM, double pixelsPerMm) { return gapMM * pixelsPerMm < 2.0; }
  bool DrawnAt(double pixelsPerMm) const {
    if (whenGap == 0) return true;
    const bool narrow = Narrow(gapMM, pixelsPerMm);
    return whenGap == 1 ? narrow : !narrow;
  }
};

struct SheetTriangleLayer {
  bool built = false;
  std::vector<double> key;
  std::vector<SheetTriangle> list;
  SheetBoxGrid grid;
};

// An edge label: the corner it belongs to and its text.
struct PreparedLabel {
  TKpart* part = nullptr;
  PMhalfedge* corner = nullptr;
  std::wstring text;
};

// A flap of the vector lines: its corner, its base start, start corner, end corner and base end,
// and where the pieces of its sides begin in the job's list (+ where they end).
struct VectorFlap {
  const PMhalfedge* corner = nullptr;
  Point2 corners[4];
  std::uint32_t pieces[4] = {0, 0, 0, 0};
};

// The outline strokes of one part: its flap outline pieces and cut lines joined end to end, in
// the order of their first lines, as the joining of any collection holding the part gives them
// (a stroke never leaves its part).
struct PartOutlines {
  // The strokes' points one after another: stroke i ends before ends[i] and begins where
  // stroke i - 1 ends. Held flat, a stroke costs its points and a few bytes (a part of a large
  // model has millions of strokes of two or three points).
  std::vector<Point2> points;
  std::vector<std::size_t> ends;
  struct Look {
    std::int32_t style = 0;
    bool flapOutline = false;
    unsigned char red = 0, green = 0, blue = 0;
  };
  std::vector<Look> looks;  // of each stroke
  std::size_t flapFirst = 0;  // the first strokes, these many, begin with a flap outline piece

  std::size_t size() const { return ends.size(); }
  PolylineRef Ref(std::size_t i) const {
    const std::size_t from = i == 0 ? 0 : ends[i - 1];
    const Look& look = looks[i];
    return PolylineRef{points.data() + from, ends[i] - from, look.style, look.flapOutline,
                       look.red, look.green, look.blue};
  }
};

// The lines of one state of the pattern that every page, tile and picture of a job is cut from:
// the flap outlines clipped and each part's outlines joined once, a part when a page first
// needs it, whatever number of pages the part reaches. Made for one flap display, cut-line
// style and joining (its key) and never changed but by adding parts, so the strokes a page was
// given stay as they are while the job lives; the drawing threads of one job share it. Every
// access goes through the mutex.
struct SheetLines {
  std::mutex mutex;
  bool flapsShown = false;
  int cutStyle = 0;
  bool join = false;
  // Joined, a part's outline pieces live on in its outlines alone: its list here is emptied
  // (and kept, as the mark that the part is clipped).
  ClippedFlapLines flapLines;
  std::unordered_map<const TKpart*, std::unique_ptr<PartOutlines>> outlines;
  // Where the faces and edges of each large part lie, made when a window first needs them: a
  // window's triangles and fold lines are then taken from what lies near it.
  std::unordered_map<const TKpart*, std::unique_ptr<PartCells>> cells;
  // Those of `part`, made now if missing; null for a part too small to have them.
  const PartCells* CellsOf(const TKpart* part);
  // Those of each of `parts`, in order.
  std::vector<const PartCells*> CellsOf(const std::vector<TKpart*>& parts);
};

struct PatternJobCache {
  // The band, the flaps and the faces, in the order they are painted.
  SheetTriangleLayer band, flaps, faces;

  // The vector lines' flap outlines: for every flap edge of the sheet (in drawing order) its
  // corners and the visible pieces of its three sides (end side, top, start side: a pair of
  // points a piece), clipped once for the job.
  bool vectorFlapsBuilt = false;
  std::vector<VectorFlap> vectorFlaps;
  std::vector<Point2> vectorFlapPieces;

  // The strokes of the large parts whose outlines were joined for this window alone (the groups
  // of lines that reach it).
  std::unordered_map<const TKpart*, std::unique_ptr<PartOutlines>> nearOutlines;
  std::vector<double> polylineKey;
  SheetBoxGrid polylineGrid;
  bool polylineGridBuilt = false;

  // Edge labels drawn on bitmaps: fold angles then edge numbers, with a grid of their edges.
  bool labelsBuilt = false;
  std::vector<double> labelKey;
  std::vector<PreparedLabel> angleLabels, numberLabels;
  SheetBoxGrid angleGrid, numberGrid;
  std::size_t angleLongest = 0, numberLongest = 0;  // characters of the longest text of each

  // The window of the sheet the job draws in (PatternRenderer::LimitToWindow) and the parts
  // that can reach it: what is prepared is made from them alone, and made again for another
  // window. Without a window, every part of the sheet.
  bool windowed = false;
  double window[4] = {0, 0, 0, 0};
  bool windowPartsKnown = false;
  std::vector<TKpart*> windowParts;
  // What each part of the sheet can paint (its corners, shown flaps and the overlap band), for
  // the flap display and band width it was made with.
  std::vector<SheetBoxGrid::Box> partReach;
  std::vector<double> partReachKey;
  std::uint64_t windowVersion = 0;  // counts the changes of windowParts

  // What the content looked like when the parts above were made (for long-lived jobs).
  bool contentKnown = false;
  std::uint64_t shape = 0;  // parts, faces, corners, texture coordinates, pictures
  std::uint64_t lines = 0;  // line types, colours, flaps, edge labels

  // The textures whose levels (mipmaps) the bitmaps of the current window made: they had none
  // before. A job that lets go of its page frees them again.
  std::vector<PMmaterial*> mipmapsMade;

  std::vector<std::uint32_t> scratch;
};
