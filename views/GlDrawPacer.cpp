#define GL_GLEXT_PROTOTYPES 1
#include "views/GlDrawPacer.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// About 15 MB of binned smoothed lines, less of triangles. Each piece is a flush, which on the
// software rasteriser costs about a millisecond: at 20,000 vertices the 2D view's frame of 200,000
// faces took half as long again, at 40,000 a fifth; the memory kept is two pieces' worth.
constexpr std::size_t kPieceVertices = 40000;

std::size_t g_pieceVertices = 0;
GlDrawPacer* g_current = nullptr;

// The vertices of one primitive where a draw's primitives stand apart (it may be cut after any
// multiple of them), else 0.
GLsizei IndependentUnit(GLenum mode) {
  switch (mode) {
    case GL_POINTS:
      return 1;
    case GL_LINES:
      return 2;
    case GL_TRIANGLES:
      return 3;
    case GL_QUADS:
      return 4;
    default:
      return 0;
  }
}

bool SoftwareRasteriser() {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
}

}  // namespace

GlDrawPacer::GlDrawPacer() : outer_(g_current), paced_(SoftwareRasteriser()) { g_current = this; }

GlDrawPacer::~GlDrawPacer() {
  if (previous_) glDeleteSync(static_cast<GLsync>(previous_));
  g_current = outer_;
}

void GlDrawPacer::SetPieceVertices(std::size_t vertices) { g_pieceVertices = vertices; }

std::size_t GlDrawPacer::PieceVertices() { return g_pieceVertices ? g_pieceVertices : kPieceVertices; }

std::size_t GlDrawPacer::Room() const {
  const std::size_t piece = PieceVertices();
  return filled_ < piece ? piece - filled_ : 0;
}

void GlDrawPacer::Sent(std::size_t vertices) {
  filled_ += vertices;
  if (filled_ < PieceVertices()) return;
  filled_ = 0;
  // The piece goes to be rasterised now; the one before it must be done before more is binned.
  GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  if (previous_) {
    constexpr GLuint64 kWaitNanoseconds = GLuint64{5} * 1000 * 1000 * 1000;
    glClientWaitSync(static_cast<GLsync>(previous_), 0, kWaitNanoseconds);
    glDeleteSync(static_cast<GLsync>(previous_));
  }
  previous_ = fence;
}

void GlDrawPacer::CutIntoPieces(GLenum mode, const std::vector<GLint>& firsts, const std::vector<GLsizei>& counts,
                                std::size_t firstRoom, std::size_t piece, const PieceSink& send) {
  piece = std::max<std::size_t>(piece, 1);
  const GLsizei unit = IndependentUnit(mode);
  std::vector<GLint> f;
  std::vector<GLsizei> n;
  std::size_t room = std::min(firstRoom, piece), filled = 0;
  auto flush = [&] {
    if (!f.empty()) send(f, n, filled);
    f.clear();
    n.clear();
    filled = 0;
    room = piece;
  };
  for (std::size_t i = 0; i < firsts.size() && i < counts.size(); ++i) {
    GLint first = firsts[i];
    GLsizei left = counts[i];
    while (left > 0) {
      const std::size_t free = room > filled ? room - filled : 0;
      GLsizei take = left;
      if (static_cast<std::size_t>(left) > free) {
        if (unit > 0) {
          // As many whole primitives as fit; none fitting, the piece is sent and a new one begun.
          take = static_cast<GLsizei>(free / static_cast<std::size_t>(unit)) * unit;
          if (take == 0) {
            if (!f.empty() || filled > 0) {
              flush();
              continue;
            }
            take = std::min(left, unit);
          }
        } else if (!f.empty()) {
          flush();
          continue;
        }
      }
      f.push_back(first);
      n.push_back(take);
      filled += static_cast<std::size_t>(take);
      first += take;
      left -= take;
      if (filled >= room) flush();
    }
  }
  flush();
}

void GlDrawPacer::MultiDrawArrays(GLenum mode, const std::vector<GLint>& firsts, const std::vector<GLsizei>& counts) {
  if (firsts.empty()) return;
  GlDrawPacer* pacer = g_current;
  if (!pacer || !pacer->paced_) {
    glMultiDrawArrays(mode, firsts.data(), counts.data(), static_cast<GLsizei>(firsts.size()));
    return;
  }
  CutIntoPieces(mode, firsts, counts, pacer->Room(), PieceVertices(),
                [&](const std::vector<GLint>& f, const std::vector<GLsizei>& n, std::size_t vertices) {
                  glMultiDrawArrays(mode, f.data(), n.data(), static_cast<GLsizei>(f.size()));
                  pacer->Sent(vertices);
                });
}

void GlDrawPacer::DrawElements(GLenum mode, std::size_t count, const void* indices) {
  if (count == 0) return;
  GlDrawPacer* pacer = g_current;
  if (!pacer || !pacer->paced_) {
    glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_INT, indices);
    return;
  }
  const auto base = reinterpret_cast<std::uintptr_t>(indices);
  CutIntoPieces(mode, {0}, {static_cast<GLsizei>(count)}, pacer->Room(), PieceVertices(),
                [&](const std::vector<GLint>& f, const std::vector<GLsizei>& n, std::size_t vertices) {
                  for (std::size_t i = 0; i < f.size(); ++i)
                    glDrawElements(mode, n[i], GL_UNSIGNED_INT,
                                   reinterpret_cast<const void*>(base + static_cast<std::uintptr_t>(f[i]) * sizeof(GLuint)));
                  pacer->Sent(vertices);
                });
}
