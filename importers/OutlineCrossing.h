#pragma once
// Whether a polygon's outline crosses itself, found in O(n log n) before a polygon goes to the
// GLU tessellator. The tessellator cannot split a crossing outline without a combine callback,
// but only finds that out after computing every crossing of every pair of edges: on a long
// self-crossing outline that is quadratic in time and memory (minutes and hundreds of
// megabytes for a few thousand corners).
//
// Two edges cross when they meet at a point inside both and pass through each other there, also
// where a third corner of the outline lies at that point. Edges that touch at a corner, a corner
// lying on another edge, overlapping collinear edges and repeated corners are no crossing: the
// tessellator splits such outlines without new vertices, as it does an outline whose edges cross
// only where it has corners (which this test counts as crossing all the same).
// The decision is exact for coordinates of single precision (what the loaders store) and, more
// generally, for finite doubles whose products neither overflow nor underflow.

#include <array>
#include <vector>

// The outline's corners in order, closed from the last back to the first.
bool OutlineCrossesItself2D(const std::vector<std::array<double, 2>>& corners);

// Corners in space as the tessellator looks at them, across the coordinate axis it drops: the
// longest axis of the normal it computes (the largest triangle on the two corners farthest
// apart along the polygon's widest coordinate axis). The two coordinates kept follow the dropped
// one cyclically (y, z across x; z, x across y; x, y across z). Empty when the corners lie on
// one line but not all at one point (or there are none); corners all at one point are viewed
// across z.
std::vector<std::array<double, 2>> OutlineInTessellatorPlane(const std::vector<std::array<double, 3>>& corners);

// Whether the outline in space crosses itself as the tessellator looks at it.
bool OutlineCrossesItself(const std::vector<std::array<double, 3>>& corners);
