// How the draws of a frame are cut into pieces for the software rasteriser: every vertex sent
// once and in order, cuts only between primitives, and pieces no larger than asked where a cut
// is allowed.

#include "views/GlDrawPacer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// The pacer's output for one callback: sub-draws as parallel firsts and counts, and the vertex
// total it reported for them.
struct Piece {
  std::vector<GLint> firsts;
  std::vector<GLsizei> counts;
  std::size_t vertices = 0;
};

// Collects every piece CutIntoPieces hands to its callback, in order; firstRoom is the room left
// in the first piece and piece the size of each later one.
std::vector<Piece> Cut(GLenum mode, const std::vector<GLint>& firsts, const std::vector<GLsizei>& counts,
                       std::size_t firstRoom, std::size_t piece) {
  std::vector<Piece> out;
  GlDrawPacer::CutIntoPieces(mode, firsts, counts, firstRoom, piece,
                             [&](const std::vector<GLint>& f, const std::vector<GLsizei>& n, std::size_t v) {
                               out.push_back({f, n, v});
                             });
  return out;
}

struct Case {
  const char* name;
  GLenum mode;
  int unit;  // vertices of a primitive that may be cut after; 0: a draw is never cut
  std::vector<GLint> firsts;
  std::vector<GLsizei> counts;
  std::size_t firstRoom, piece;
};

TEST(GlDrawPacer, PiecesSendEveryVertexOnceInOrderAndCutOnlyBetweenPrimitives) {
  // Worked case, lines in odd pieces: a cut must fall after an even count, so a piece of room 7
  // can hold at most 6 vertices of the one 1000-vertex draw; triangles with a first room of 1 must
  // send one whole triangle of 3 first.
  const std::vector<Case> cases = {
      {"lines joined", GL_LINES, 2, {0, 10, 40}, {6, 8, 30}, 3, 4},
      {"lines in odd pieces", GL_LINES, 2, {0}, {1000}, 7, 7},
      {"triangles in pieces of 7", GL_TRIANGLES, 3, {0, 300}, {99, 300}, 7, 7},
      {"triangles, the first piece almost full", GL_TRIANGLES, 3, {5}, {30}, 1, 9},
      {"a draw exactly a piece", GL_TRIANGLES, 3, {0, 6}, {6, 6}, 6, 6},
      {"points", GL_POINTS, 1, {0, 3}, {3, 20}, 2, 5},
      {"quads", GL_QUADS, 4, {0}, {40}, 10, 10},
      {"strips are never cut", GL_LINE_STRIP, 0, {0, 10, 100}, {10, 90, 3}, 4, 20},
      {"polygons are never cut", GL_POLYGON, 0, {0, 5, 9, 200}, {5, 4, 150, 6}, 12, 12},
      {"loops, a piece larger than all", GL_LINE_LOOP, 0, {0, 8}, {8, 8}, 1000, 1000},
      {"empty draws", GL_LINES, 2, {0, 4, 4}, {4, 0, 2}, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Piece> pieces = Cut(c.mode, c.firsts, c.counts, c.firstRoom, c.piece);
    // A cursor over the draws that each sub-draw must continue exactly, so no vertex is skipped,
    // repeated or sent out of order.
    std::size_t draw = 0, at = 0;  // the next vertex expected: draw `draw`, `at` vertices into it
    // Steps past a finished draw and past any draw of count 0, so the empty draws case never
    // expects a sub-draw for its middle draw.
    auto skipEmpty = [&] {
      while (draw < c.counts.size() && at == static_cast<std::size_t>(c.counts[draw])) {
        ++draw;
        at = 0;
      }
    };
    skipEmpty();
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      const Piece& piece = pieces[p];
      ASSERT_EQ(piece.firsts.size(), piece.counts.size());
      ASSERT_FALSE(piece.firsts.empty()) << "piece " << p;
      std::size_t sum = 0;
      for (std::size_t i = 0; i < piece.firsts.size(); ++i) {
        ASSERT_LT(draw, c.counts.size()) << "piece " << p << " sends more than was drawn";
        EXPECT_EQ(piece.firsts[i], c.firsts[draw] + static_cast<GLint>(at)) << "piece " << p;
        ASSERT_GT(piece.counts[i], 0);
        EXPECT_LE(at + static_cast<std::size_t>(piece.counts[i]), static_cast<std::size_t>(c.counts[draw]))
            << "a sub-draw runs past its draw";
        // A whole draw may be sent as it is; any part of one must start and end on a multiple of
        // unit, so in lines joined a draw of 6 may go as 2 and 4 but not as 3 and 3.
        const bool whole = at == 0 && piece.counts[i] == c.counts[draw];
        if (c.unit == 0)
          EXPECT_TRUE(whole) << "piece " << p << " cuts a draw of joined primitives";
        else
          EXPECT_TRUE(at % c.unit == 0 && (whole || piece.counts[i] % c.unit == 0))
              << "piece " << p << " cuts inside a primitive";
        at += static_cast<std::size_t>(piece.counts[i]);
        sum += static_cast<std::size_t>(piece.counts[i]);
        skipEmpty();
      }
      EXPECT_EQ(piece.vertices, sum) << "piece " << p;
      // The first piece's room is the smaller of firstRoom and piece: in the loops case both are
      // 1000.
      const std::size_t room = p == 0 ? std::min(c.firstRoom, c.piece) : c.piece;
      // Larger only where nothing smaller could be sent: one uncuttable draw, or one primitive.
      if (sum > room)
        EXPECT_TRUE(piece.firsts.size() == 1 && (c.unit == 0 || sum <= static_cast<std::size_t>(c.unit)))
            << "piece " << p << " of " << sum << " vertices against room for " << room;
    }
    // skipEmpty after the last sub-draw has moved draw past every draw, including trailing empty
    // ones.
    EXPECT_EQ(draw, c.counts.size()) << "vertices left unsent";
  }
}

TEST(GlDrawPacer, NoDrawsSendNothingAndDrawsThatFitGoInOnePiece) {
  // No draws means the callback is never called.
  EXPECT_TRUE(Cut(GL_LINES, {}, {}, 10, 10).empty());
  // 12 and 9 make 21 vertices, within a room of 100, so both draws go unchanged in one piece.
  const std::vector<Piece> one = Cut(GL_TRIANGLES, {0, 30}, {12, 9}, 100, 100);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].vertices, 21u);
  EXPECT_EQ(one[0].firsts, (std::vector<GLint>{0, 30}));
}

}  // namespace
