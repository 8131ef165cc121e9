#pragma once
// Private to output/: the threads that draw the page images of a PDF ahead of the exporter,
// which puts the finished pages into the file in order.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "core/mesh/WorkerThreads.h"

class PMdoc;
class PatternRenderer;
namespace gdi {
class Bitmap;
}

// The side of a page image in pixels: a page is drawn in images of this size, the last row and
// column of them smaller.
inline constexpr int kPdfTile = 512;

// A page image as a drawing thread hands it over: where it lies in the page's pixels and its
// bytes, deflated as the library deflates them, or the pixels themselves for a library that
// keeps them.
struct PdfTile {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<unsigned char> bytes;
};

// A page of the file for the drawing threads: where its printable rectangle lies on the sheet
// and, once drawn, its images in drawing order.
struct PdfPageWork {
  enum class State { kWaiting, kDrawing, kDone, kFailed };
  double originX = 0, originY = 0;  // sheet mm, top left
  State state = State::kWaiting;
  std::vector<PdfTile> tiles;
};

// The threads that draw the page images, each with its own renderer and bitmap, while the
// exporter's thread puts the finished pages into the file in order. Each thread takes the next
// page and prepares what the page draws from, as a renderer limited to the page's window does
// (the pixels of the whole sheet's); the flap outlines of the whole sheet are clipped once,
// before the threads start, and read by all of them.
class PdfPageDrawers {
 public:
  struct Setup {
    PMdoc* document = nullptr;
    const PatternRenderer* flapOutlines = nullptr;  // clipped for the whole sheet, or null
    double pixelsPerMm = 1;
    int width = 0, height = 0;  // pixels of a page's printable rectangle
    double pageWidth = 0, pageHeight = 0;  // mm of a page's printable rectangle
    bool lines = false;         // the lines are drawn in the images
    bool deflate = true;        // images are handed over deflated, not as pixels
  };

  PdfPageDrawers(const Setup& setup, std::vector<PdfPageWork>& pages);
  // Stops the threads after the image each is drawing and waits for them.
  ~PdfPageDrawers();
  PdfPageDrawers(const PdfPageDrawers&) = delete;
  PdfPageDrawers& operator=(const PdfPageDrawers&) = delete;

  // The state of page `index` once it is drawn or has failed, or after `wait`, whichever comes
  // first.
  PdfPageWork::State Wait(std::size_t index, std::chrono::milliseconds wait);
  // The pages up to `index` are in the file: the threads may draw further.
  void Taken(std::size_t index);

 private:
  static bool Finished(PdfPageWork::State s) {
    return s == PdfPageWork::State::kDone || s == PdfPageWork::State::kFailed;
  }
  // The next page to draw, in the file's order; -1 when nothing is left to draw.
  int Claim();
  // Draws the images of `page`; false when a bitmap or zlib failed or the threads are stopping.
  bool Draw(PatternRenderer& renderer, gdi::Bitmap& bitmap, std::vector<unsigned char>& rgb, PdfPageWork& page);
  bool Stopping() const { return stopping_.load(std::memory_order_relaxed); }
  // A thread failed outside the pages it draws: no page is waited for any more.
  void Broken();
  void Run();

  Setup setup_;
  std::vector<PdfPageWork>& pages_;
  std::mutex mutex_;
  std::condition_variable wake_, ready_;
  std::size_t next_ = 0;       // the first page no thread has taken
  std::size_t taken_ = 0;      // pages in the file
  std::size_t ahead_ = 0;      // pages beyond those a thread may start
  std::atomic<bool> stopping_{false};  // set under the lock
  bool failedToStart_ = false;
  bool broken_ = false;  // a thread failed outside a page
  worker_threads::ThreadTeam threads_;  // last: joined before anything they use goes
};
