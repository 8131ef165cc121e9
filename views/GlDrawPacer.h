#pragma once
// Paces the large draws of a frame on Mesa's software rasteriser.
//
// llvmpipe bins a frame's primitives into scenes of up to 36 MB each and keeps what a scene holds
// until that scene is next taken for binning, which for all but the first scene of a frame may be
// never: a frame of a large model or pattern left 60-90 MB of binned triangles and lines behind in
// each view, on top of the arrays it was drawn from. While a pacer lives (one a frame), the draws
// below go in pieces of a bounded number of vertices; each piece is sent to be rasterised as soon
// as it is binned, and the next waits until the piece before it is done. Binning and rasterising
// still overlap, and every piece finds a finished scene to bin into, whose old contents it frees.
//
// Draws are cut only between primitives (within a draw only of independent triangles, lines or
// points), so the pixels are those of the uncut draws. The price is a flush a piece, some tenths
// of a large frame's time. On other renderers, or with no pacer living, every draw goes whole.

#include <GL/gl.h>

#include <cstddef>
#include <functional>
#include <vector>

class GlDrawPacer {
 public:
  GlDrawPacer();
  ~GlDrawPacer();
  GlDrawPacer(const GlDrawPacer&) = delete;
  GlDrawPacer& operator=(const GlDrawPacer&) = delete;

  // glMultiDrawArrays, in pieces while a pacer lives.
  static void MultiDrawArrays(GLenum mode, const std::vector<GLint>& firsts, const std::vector<GLsizei>& counts);
  // glDrawElements of `count` unsigned ints from `indices` (an offset into the bound element
  // buffer, or client memory), in pieces while a pacer lives.
  static void DrawElements(GLenum mode, std::size_t count, const void* indices);

  // The vertices of a piece; 0 restores the program's own. For the tests, which draw small frames.
  static void SetPieceVertices(std::size_t vertices);
  static std::size_t PieceVertices();

  // Cuts draws [firsts[i], firsts[i] + counts[i]) into pieces of at most `piece` vertices, the first
  // of at most `firstRoom`, and hands each to `send` with its vertex count. A draw of independent
  // primitives may be cut between primitives; any other draw is never cut, and goes into a piece
  // as the next draw, or alone where it is larger than a piece.
  using PieceSink = std::function<void(const std::vector<GLint>&, const std::vector<GLsizei>&, std::size_t)>;
  static void CutIntoPieces(GLenum mode, const std::vector<GLint>& firsts, const std::vector<GLsizei>& counts,
                            std::size_t firstRoom, std::size_t piece, const PieceSink& send);

 private:
  void Sent(std::size_t vertices);
  std::size_t Room() const;

  GlDrawPacer* outer_;
  bool paced_ = false;
  std::size_t filled_ = 0;
  void* previous_ = nullptr;  // the fence of the piece sent before, while it may still be rasterised
};
