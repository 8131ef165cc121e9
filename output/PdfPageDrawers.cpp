#include "output/PdfPageDrawers.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "output/PatternRenderer.h"
#include "output/PdfImageHooks.h"
#include "platform/gdi/Bitmap.h"

PdfPageDrawers::PdfPageDrawers(const Setup& setup, std::vector<PdfPageWork>& pages) : setup_(setup), pages_(pages) {
  // A thread a core, up to 8, and none without a page to draw.
  const unsigned count = unsigned(std::clamp<std::size_t>(std::min<std::size_t>(WorkerThreadCount(8), pages_.size()), 1, 8));
  // Pixels wait for the library a few pages at most; deflated images are small.
  ahead_ = setup_.deflate ? pages_.size() : std::size_t(2 * count + 1);
  // As many threads as can be started; with none, no page is drawn. A thread that fails
  // outside a page (its renderer, say, for want of memory) fails the export.
  if (threads_.Start(count, [this](unsigned) { Run(); }, [this] { Broken(); }) == 0) failedToStart_ = true;
}

PdfPageDrawers::~PdfPageDrawers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  threads_.Join();
}

PdfPageWork::State PdfPageDrawers::Wait(std::size_t index, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (failedToStart_) return PdfPageWork::State::kFailed;
  ready_.wait_for(lock, wait, [&] { return broken_ || Finished(pages_[index].state); });
  return broken_ ? PdfPageWork::State::kFailed : pages_[index].state;
}

void PdfPageDrawers::Taken(std::size_t index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taken_ = std::max(taken_, index + 1);
  }
  wake_.notify_all();
}

int PdfPageDrawers::Claim() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_ || next_ >= pages_.size()) return -1;
    if (next_ < taken_ + ahead_) {
      pages_[next_].state = PdfPageWork::State::kDrawing;
      return static_cast<int>(next_++);
    }
    wake_.wait(lock);
  }
}

bool PdfPageDrawers::Draw(PatternRenderer& renderer, gdi::Bitmap& bitmap, std::vector<unsigned char>& rgb,
                          PdfPageWork& page) {
  const double s = setup_.pixelsPerMm;
  // What the tiles draw from is made for this page's printable rectangle.
  renderer.LimitToWindow(page.originX, page.originY, page.originX + setup_.pageWidth, page.originY + setup_.pageHeight);
  // Every pixel of the printable rectangle gets a tile, the last row and column too.
  for (int oy = 0; oy < setup_.height; oy += kPdfTile) {
    for (int ox = 0; ox < setup_.width; ox += kPdfTile) {
      if (Stopping()) return false;
      PdfTile tile;
      tile.x = ox;
      tile.y = oy;
      tile.width = std::min(kPdfTile, setup_.width - ox);
      tile.height = std::min(kPdfTile, setup_.height - oy);
      renderer.RenderToBitmap(bitmap, s, page.originX + ox / s, page.originY + oy / s, false, setup_.lines);
      if (renderer.Stopped()) return false;
      const std::size_t size = std::size_t(tile.width) * tile.height * 3;
      std::vector<unsigned char>& pixels = setup_.deflate ? rgb : tile.bytes;
      pixels.resize(size);
      {
        gdi::BitmapLock lock(bitmap);
        if (!lock.Data()) return false;
        unsigned char* out = pixels.data();
        for (int y = 0; y < tile.height; ++y) {
          const std::uint8_t* in = lock.Row(y);
          for (int x = 0; x < tile.width; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
          }
        }
      }
      if (setup_.deflate && !DeflateAsTheLibrary(rgb.data(), size, tile.bytes)) return false;
      page.tiles.push_back(std::move(tile));
    }
  }
  return true;
}

void PdfPageDrawers::Broken() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    broken_ = true;
  }
  ready_.notify_all();
}

void PdfPageDrawers::Run() {
  PatternRenderer renderer(setup_.document);
  renderer.goOn = [this] { return !Stopping(); };
  // The pages are drawn on several threads already.
  renderer.drawOnThreads = false;
  if (setup_.flapOutlines) renderer.UseFlapOutlinesOf(*setup_.flapOutlines);
  std::optional<gdi::Bitmap> bitmap;
  std::vector<unsigned char> rgb;
  for (int index; (index = Claim()) >= 0;) {
    PdfPageWork& page = pages_[std::size_t(index)];
    bool ok = false;
    try {
      if (!bitmap) bitmap = gdi::Bitmap::Create(kPdfTile, kPdfTile);
      ok = bitmap && Draw(renderer, *bitmap, rgb, page);
    } catch (...) {  // out of memory, say: the page, and so the export, fails
      ok = false;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      page.state = ok ? PdfPageWork::State::kDone : PdfPageWork::State::kFailed;
      if (!ok) page.tiles.clear();
    }
    ready_.notify_all();
  }
}
