#pragma once
// One line segment of the pattern as the outputs draw it, collected by TKsheet::CollectLines.

#include <cstddef>
#include <list>

class TKpart;

struct PatternLine {
  double x1 = 0.0, y1 = 0.0;   // start, sheet millimetres (part position + corner position)
  double x2 = 0.0, y2 = 0.0;   // end
  TKpart* part = nullptr;
  // The document's style for this kind of line: 0 solid, 1 none, 2 dashed with the valley
  // pattern, 3 dashed with the mountain pattern. Flap outlines always carry 0.
  int lineStyle = 0;
  bool flapOutline = false;
  unsigned char red = 0, green = 0, blue = 0;
  int lineType = 0;            // line type of the TKedge the line comes from
  bool mark = false;

  // A large sheet has hundreds of thousands of lines per output job: their records come from
  // a pool of their own rather than one heap allocation each.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;
};

using PatternLineList = std::list<PatternLine*>;

// Deletes every record the list points at and empties the list.
void FreePatternLines(PatternLineList& lines);
