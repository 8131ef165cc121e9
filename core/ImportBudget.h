#pragma once
// One budget for all an import builds or holds from a foreign model file: faces, corners,
// vertices, objects, bytes of text and XML held, bytes inflated from an archive, texture
// pixels and materials. Every loader charges it before it allocates or expands, so that what an import costs
// is bounded by what it was allowed and its work stays linear in that; a count that runs out
// ends the import with a refusal that names the count, whatever the file looked like.
//
// The sizes are those of a real model of this field with room to spare (see kImportBudgetSizes),
// so ordinary models read exactly as they always have; only files that would build more than
// any real model are refused.
//
// How a loader reaches it: the import road opens an ImportBudgetScope around the loader it
// runs (loader entries keep their signature), and the loader, or anything it calls in core
// (the texture decoding), charges the budget of the import in progress through the free
// functions below. Outside an import there is no budget and charging does nothing.

#include <cstdint>
#include <optional>
#include <string>

enum class ImportCount : int {
  Faces,          // faces made, every copy counted
  Corners,        // face corners made
  Vertices,       // vertices made
  Objects,        // objects made
  TextBytes,      // bytes of file text and XML held in memory at once
  InflatedBytes,  // bytes inflated from an archive, written or passed over
  TexturePixels,  // pixels of the texture pictures kept
  Materials,      // materials made (those of every material library read, while held)
};
inline constexpr int kImportCountKinds = 8;

// How much of each count one import may use.
struct ImportBudgetSizes {
  std::uint64_t faces;
  std::uint64_t corners;
  std::uint64_t vertices;
  std::uint64_t objects;
  std::uint64_t textBytes;
  std::uint64_t inflatedBytes;
  std::uint64_t texturePixels;
  std::uint64_t materials;

  std::uint64_t Of(ImportCount c) const;
};

// The sizes of the import road. A paper-craft model is printed and cut by hand: the largest
// real ones are about 1 M faces, 4 M corners and 3 M vertices (many triangles sharing
// corners, some long polygons), and the counts below are those figures.
//  - objects: 10,000. Every object becomes at least one piece to cut; the largest real models
//    have a few thousand (SketchUp models that instance a component per brick or tile reach
//    that too). Each object has its own lists and is walked by every clean-up step, so many
//    tiny objects cost far more than their faces.
//  - text bytes: 512 MiB held at once. A 1 M-face model written as COLLADA with normals and
//    texture coordinates is about 300 MB of XML (the largest text form of this field); the
//    parsed document's elements are charged on top of its bytes.
//  - inflated bytes: 512 MiB from one archive. An MQOZ or KMZ of a 1 M-face model holds about
//    250 MB of model text and its texture files (a few pictures of tens of MB).
//  - texture pixels: 2^28 (268 M), two of the largest pictures kept whole (16384 x 8192) or
//    sixteen of 4096 x 4096; real models use a handful of textures of at most 4096 or 8192 a side.
//  - materials: 200,000. Real models have a few to a few thousand (one per colour or picture; a
//    CAD export that colours every part gives one per part), and libraries of colour swatches
//    shared between models hold some tens of thousands. A material costs some 500 bytes and is
//    walked by the naming of the clean-up, while a file can make one from two bytes of text.
inline constexpr ImportBudgetSizes kImportBudgetSizes = {
    1'000'000,                   // faces
    4'000'000,                   // corners
    3'000'000,                   // vertices
    10'000,                      // objects
    std::uint64_t{512} << 20,    // text bytes
    std::uint64_t{512} << 20,    // inflated bytes
    std::uint64_t{1} << 28,      // texture pixels
    200'000,                     // materials
};

// Thrown by a charge that does not fit. Loaders let it pass (the import road catches it).
struct ImportBudgetExceeded {
  ImportCount count;
  std::uint64_t size;  // the count's size in the budget that ran out
};

class ImportBudget {
 public:
  explicit ImportBudget(const ImportBudgetSizes& sizes = kImportBudgetSizes) : sizes_(sizes) {}

  // Takes n of the count. When n does not fit, nothing is taken, the count is remembered as
  // the one that ran out, and ImportBudgetExceeded is thrown.
  void Charge(ImportCount c, std::uint64_t n);
  // The same without throwing, for callers that cannot let an exception through (C callbacks,
  // decoders): false when refused, remembered all the same.
  bool TryCharge(ImportCount c, std::uint64_t n);
  // Gives back n of the count (held bytes released), never below 0.
  void Release(ImportCount c, std::uint64_t n);

  std::uint64_t used(ImportCount c) const { return used_[static_cast<int>(c)]; }
  std::uint64_t size(ImportCount c) const { return sizes_.Of(c); }
  std::uint64_t left(ImportCount c) const { return size(c) - used(c); }
  // The first count that ran out, if one did.
  std::optional<ImportCount> exhausted() const { return exhausted_; }

 private:
  ImportBudgetSizes sizes_;
  std::uint64_t used_[kImportCountKinds] = {};
  std::optional<ImportCount> exhausted_;
};

// The budget of the import in progress on this thread, or null.
ImportBudget* CurrentImportBudget();

// Makes `budget` the one in progress for its lifetime (the previous one comes back after).
class ImportBudgetScope {
 public:
  explicit ImportBudgetScope(ImportBudget& budget);
  ~ImportBudgetScope();
  ImportBudgetScope(const ImportBudgetScope&) = delete;
  ImportBudgetScope& operator=(const ImportBudgetScope&) = delete;

 private:
  ImportBudget* previous_;
};

// Charges the budget in progress (nothing outside an import); throws ImportBudgetExceeded.
void ChargeImport(ImportCount c, std::uint64_t n);
// The same without throwing: false when the budget in progress refuses.
bool TryChargeImport(ImportCount c, std::uint64_t n);
void ReleaseImport(ImportCount c, std::uint64_t n);

// Approves a picture of `pixels` kept pixels for the texture decoding: charged to the texture
// pixels of the import in progress, false (the picture is not kept, and the import is refused
// when its loader returns) when they run out. Always true outside an import.
bool ApproveImportTexturePixels(std::uint64_t pixels);

// Held bytes charged for as long as the holder lives, released when it goes.
class HeldImportBytes {
 public:
  HeldImportBytes() = default;
  explicit HeldImportBytes(std::uint64_t bytes) { Hold(bytes); }
  ~HeldImportBytes();
  HeldImportBytes(const HeldImportBytes&) = delete;
  HeldImportBytes& operator=(const HeldImportBytes&) = delete;
  // Charges `bytes` more (throws when they do not fit; nothing is held then).
  void Hold(std::uint64_t bytes);

 private:
  ImportBudget* budget_ = nullptr;
  std::uint64_t bytes_ = 0;
};

// What the count is called in the console line ("faces", "inflated bytes", ...).
const char* ImportCountName(ImportCount c);
// The line the user reads under the generic failure message: the model is too large, and
// which count passed which size.
std::wstring ImportBudgetRefusalLine(ImportCount c, std::uint64_t size);
// The console line of a refusal (without its line end).
std::string ImportBudgetConsoleText(ImportCount c, std::uint64_t size);
