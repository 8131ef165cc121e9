#pragma once
// Triangles of a simple polygon from its own corners in O(n log n): a sweep cuts the polygon into
// pieces that are monotone along the sweep (each diagonal joins a corner to the one the sweep
// passed last in the same gap), and each piece is cut into triangles along its two chains.
// The loaders use it for polygons too long for the GLU tessellator, whose own sweep splits its
// mesh by walking the whole remaining outline every time: quadratic on concave outlines.
//
// Decisions are exact (see ExactOrient.h). The simple cut refuses an outline that touches itself
// rather than guessing at it (a corner met again further on, a corner lying on another edge, edges
// running over each other, a spike folding an edge back onto its neighbour); the touching cut
// first cuts such an outline where it touches itself, then sweeps the pieces the same way.

#include <array>
#include <cstddef>
#include <vector>

// Splits the outline (corners in order, closed from the last back to the first; it must not cross
// itself, see OutlineCrossing.h) into triangles, each three indices into `corners`, each turning
// the way the outline turns, none without area. Corners repeated in a row count once, so n
// corners of which r repeat their predecessor give n - r - 2 triangles; corners on a straight
// stretch of the outline are corners of triangles as well. Returns false, with `triangles` empty,
// when the outline touches itself or encloses no area.
bool TriangulateSimpleOutline(const std::vector<std::array<double, 2>>& corners,
                              std::vector<std::array<std::size_t, 3>>& triangles);

// The same for an outline that touches itself without crossing (a corner met again further on, a
// corner lying on another edge, edges running over each other), in O(n log n): the region it
// encloses an odd number of times, as the GLU tessellator's default winding rule fills it, so a
// part it closes off (a keyhole's hole) stays out. The outline is cut at the points where it
// touches itself; the corners at one point are all represented by the first of them in the
// triangles, which turn the way the outline turns as a whole (the sign of its area; counter-
// clockwise when parts turning either way balance). Returns false, with `triangles` empty, when no
// region is left (nothing enclosed an odd number of times) or the outline runs along itself over
// long rows of corners.
bool TriangulateTouchingOutline(const std::vector<std::array<double, 2>>& corners,
                                std::vector<std::array<std::size_t, 3>>& triangles);

// How often the outline turns back along the sweep (smaller x first, then smaller y): the corners
// whose two neighbours (corners repeated in a row skipped) both come before them or both after
// them. A convex outline turns back twice, at its first and its last corner; the GLU tessellator,
// which sweeps the same way, needs time in proportion to this number times the corners.
std::size_t SweepTurnBacks(const std::vector<std::array<double, 2>>& corners);
