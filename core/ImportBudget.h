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
#include <utility>
#include <vector>

enum class ImportCount : int {
  Faces,          // faces made, every copy counted
  Corners,        // face corners made
  Vertices,       // vertices made
  Objects,        // objects made
  TextBytes,      // bytes of file text and XML held in memory at once
  InflatedBytes,  // bytes inflated from an archive, written or passed over
  TexturePixels,  // pixels of the texture pictures kept
  Materials,      // materials made (those of every material library read, while held)
  Work,           // steps of work done on the input (see ImportWorkAllowance)
  NameBytes,      // bytes of object names copied from a name the file holds once (instances)
};
inline constexpr int kImportCountKinds = 10;

// What a model is made of is bounded by what a real model keeps, whatever the size of its files:
// a small file that repeats what it holds (a COLLADA building instancing one part two hundred
// times) makes as much as a large one listing it all, and no count tied to the file's size can
// tell such a model from an attack. The faces have a size of their own (a million, the largest
// models of this field); the corners, vertices, objects and copied names follow the faces held
// (a loader charges a face before its corners, and the faces of an object before the object
// where it can):
//     count <= floor + perFace x faces held, and never past the count's size.
// The bound follows the model in any layout: a million faces of up to eight corners, shared or
// each with its own vertices, in as many objects as it has faces; and what an import costs then
// follows what it keeps (see the work below). Each floor is what any file may make before its
// faces are known:
//  - corners: 350,000, what the import and its clean-up build within 300 MB and about a second,
//    so one polygon of that many corners reads; eight a face is twice the quads real models are
//    made of (longer polygons are rare, and Metasequoia's are split into triangles), while a file
//    instancing one face of 4,000 corners 749 times (3 M corners in 749 faces, 15 s and 1.9 GB to
//    read) is refused before anything of it is built;
//  - vertices: 3,000,000, the most of any real model, since most formats list their vertices
//    before the faces that use them; past it, eight a face (every corner its own vertex);
//  - objects: 10,000; past it, one a face (an object the clean-up keeps has a face). Each object
//    has its own lists and is walked by every clean-up step: it costs work of its own
//    (kImportObjectWork), and loaders make none without faces, which the clean-up would remove;
//  - bytes of object names copied into instances: 64 MiB; past it, 1 KiB a face. A name the file
//    holds once is copied into every object that instances it, and made unique after: a name of
//    30,000 characters in 9,000 instances would hold 1 GB.
struct ImportPerFace {
  std::uint64_t floor;
  std::uint64_t perFace;
};
inline constexpr ImportPerFace kImportCornersPerFace = {350'000, 8};
inline constexpr ImportPerFace kImportVerticesPerFace = {3'000'000, 8};
inline constexpr ImportPerFace kImportObjectsPerFace = {10'000, 1};
inline constexpr ImportPerFace kImportNameBytesPerFace = {std::uint64_t{64} << 20, 1024};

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
  // The work every import may do, however little it reads or makes (see ImportWorkAllowance).
  std::uint64_t work = 1'000'000'000;
  // How far the corners may pass their floor by the faces held.
  ImportPerFace cornersPerFace = kImportCornersPerFace;
  ImportPerFace verticesPerFace = kImportVerticesPerFace;
  ImportPerFace objectsPerFace = kImportObjectsPerFace;
  std::uint64_t nameBytes = std::uint64_t{1} << 30;
  ImportPerFace nameBytesPerFace = kImportNameBytesPerFace;
  // How many texture pixels each byte of the machine's memory allows beyond `texturePixels`
  // (0: none; see kImportTexturePixelsPerMemoryByte), and the memory taken for the machine's
  // (0: this machine's, MachineMemoryBytes).
  double texturePixelsPerMemoryByte = 0;
  std::uint64_t memoryBytes = 0;
  // How far the text held may pass its size by each byte of the model files read (see below).
  std::uint64_t textBytesPerInputByte = 16;

  std::uint64_t Of(ImportCount c) const;
  // The floor and faces' share of a count that follows the faces held, or null.
  const ImportPerFace* PerFace(ImportCount c) const;
};

// The sizes of the import road. A paper-craft model is printed and cut by hand: the largest
// real ones are about 1 M faces; the counts that follow the faces (above) reach their sizes
// below with a million faces.
//  - corners and vertices: 8,000,000, a million faces of eight corners, each its own vertex.
//  - objects: 1,000,000, one a face.
//  - text bytes: 512 MiB held at once, and 16 more for each byte of the model files read. A
//    1 M-face model written as COLLADA with normals and texture coordinates is about 300 MB of
//    XML; the parsed document's elements are charged on top of its bytes, and a document of many
//    small elements holds some ten times its size (a KML collection of 100,000 placemarks, 70 MB,
//    of which the import reads the first). What a file may hold follows its size, within what
//    the import may cost (300 MB + 20 MB per MB read).
//  - inflated bytes: 512 MiB from one archive. An MQOZ or KMZ of a 1 M-face model holds about
//    250 MB of model text and its texture files (a few pictures of tens of MB).
//  - texture pixels: what the machine's memory holds, and at least 2^28 (268 M): four pictures of
//    8192 x 8192 or two of the largest kept whole (16384 x 8192) on any machine. Real models use a
//    handful of textures of up to 4096 or 8192 a side, some a few hundred of 1024 or 2048; pictures
//    are kept at three bytes a pixel, and an import may keep them in up to half the machine's
//    memory (kImportTexturePixelsPerMemoryByte), the other half left for the model, the forms a
//    view makes of the pictures and the rest of the system. Whatever the files claim, no count
//    of pixels is decoded that the machine cannot hold.
//  - materials: 200,000. Real models have a few to a few thousand (one per colour or picture; a
//    CAD export that colours every part gives one per part), and libraries of colour swatches
//    shared between models hold some tens of thousands. A material costs some 500 bytes and is
//    walked by the naming of the clean-up, while a file can make one from two bytes of text.
inline constexpr double kImportTexturePixelsPerMemoryByte = 1.0 / 6;  // half the memory, 3 bytes a pixel
inline constexpr ImportBudgetSizes kImportBudgetSizes = [] {
  ImportBudgetSizes s = {
      1'000'000,                   // faces
      8'000'000,                   // corners
      8'000'000,                   // vertices
      1'000'000,                   // objects
      std::uint64_t{512} << 20,    // text bytes
      std::uint64_t{512} << 20,    // inflated bytes
      std::uint64_t{1} << 28,      // texture pixels on any machine
      200'000,                     // materials
  };
  s.texturePixelsPerMemoryByte = kImportTexturePixelsPerMemoryByte;
  return s;
}();

// The machine's memory: its physical memory, or the memory limit of the control group the
// program runs in when that is less. Asked once.
std::uint64_t MachineMemoryBytes();

// The bytes inflated from an archive follow the size of the model files read: they may reach
// their size above only as far as
//     floor + per byte x (bytes of every model file the import reads).
// The model files are the file imported, a model it links (the COLLADA file of a KML file), the
// files unpacked from it that are read (the model of a KMZ or MQOZ: the inflated text counts)
// and its material libraries, each counted once however often it is opened.
struct ImportInputScale {
  std::uint64_t floor;  // what any file may make, however small
  double perByte;       // and so many more for each byte of its model files
};
// The scale of the inflated bytes (null for every other count): 16 MiB and 128 per byte of the
// archive. Model text deflates five to fifteen times, pictures (PNG, JPEG) not at all, and even a
// picture stored uncompressed in large flat areas rarely beyond a hundred; an archive of kilobytes
// unpacking to hundreds of megabytes of one repeated byte is refused as it starts, where it would
// take seconds to unpack and read.
const ImportInputScale* ImportInputScaleOf(ImportCount c);

// The work an import may do. The counts above bound what an import makes; the work bounds what
// it costs to make it, so that input which stays inside every count still cannot cost more
// than its size: a loop over input elements (XML siblings, archive entries, chunks, polygon
// corners, scans of a picture) charges its steps before it runs them, and an import whose
// steps pass its allowance is refused, naming the work.
//
// A step is about one nanosecond of work on an ordinary machine: a loop charges what it
// expects each element to cost in nanoseconds, rounded up (a comparison or a copy of a few
// bytes: 1-5; a hash lookup: 20-50; a system call such as stat or mkdir: 1,000-20,000; a
// tessellated corner: 500-1,000). Loops whose steps are few per byte of input may charge in
// bulk (once per element or once per list) rather than once per step.
//
// The allowance grows with what was read and is kept:
//     ImportBudgetSizes::work (the floor, 1 s)
//   + perInputByte    x bytes of the model files noted
//   + perFace         x faces held (charged and not given back)
//   + perTexturePixel x texture pixels approved
//   + perInflatedByte x bytes inflated from archives
// which is half of what an import may cost in time (2 s, 0.1 s per MB read, 15 us per face
// kept, 20 ns per texture pixel kept), the other half left for the linear work nobody charges.
// Faces given back give their room back: a face is worth its allowance only if the model keeps
// it. (Counted as made, the 500,000 scratch faces of a 2 MB COLLADA geometry no node instances
// would let the same file's instancing graph count for 3.4 s and then keep nothing.) The room
// work has already spent stays: giving back a scratch face never makes the work done to read it
// pass the allowance, so a loader may read what it throws away as long as what it keeps pays.
struct ImportWorkAllowance {
  std::uint64_t perInputByte;
  std::uint64_t perFace;
  std::uint64_t perTexturePixel;
  std::uint64_t perInflatedByte;
};
inline constexpr ImportWorkAllowance kImportWorkAllowance = {50, 7'500, 10, 5};

// The work an object of the model costs beyond its faces: its own lists, and every clean-up step
// walks it (some 10 us in all). Charged as it is made (ChargeImportObjects), so that objects of
// one small face each, as many as their faces allow, still cost no more than the import may: a
// model of a hundred thousand parts reads, a file instancing one triangle a million times does
// not.
inline constexpr std::uint64_t kImportObjectWork = 10'000;

// The work the clean-up of an import does on each corner it keeps, once it has weighed the faces
// and removed those without area: the corner lists, the edges and their geometry, the names and
// shades, the weld and the mirror pairing (some 400 ns a corner, 1.6 s for a million triangles).
// Charged before those steps run, after what was removed has been given back: a model that only
// removed faces paid for is refused before them.
inline constexpr std::uint64_t kImportCleanUpCornerWork = 400;

// Thrown by a charge that does not fit. Loaders let it pass (the import road catches it).
struct ImportBudgetExceeded {
  ImportCount count;
  std::uint64_t size;  // the count's size in the budget that ran out
};

class ImportBudget {
 public:
  // With `followInput`, the counts that follow the size of the model files (ImportInputScaleOf)
  // do so once a file is noted, and those that follow the faces (ImportBudgetSizes::PerFace) do
  // so; without, the sizes above hold alone.
  explicit ImportBudget(const ImportBudgetSizes& sizes = kImportBudgetSizes, bool followInput = true)
      : sizes_(sizes), followInput_(followInput) {}

  // A model file the import reads, by its device and inode (counted once) and its size.
  void NoteInputFile(std::uint64_t device, std::uint64_t inode, std::uint64_t bytes);
  // The bytes of the model files noted so far.
  std::uint64_t inputBytes() const { return inputBytes_; }

  // Takes n of the count. When n does not fit, nothing is taken, the count is remembered as
  // the one that ran out, and ImportBudgetExceeded is thrown.
  void Charge(ImportCount c, std::uint64_t n);
  // The same without throwing, for callers that cannot let an exception through (C callbacks,
  // decoders): false when refused, remembered all the same.
  bool TryCharge(ImportCount c, std::uint64_t n);
  // Gives back n of the count (held bytes released), never below 0. The work allowance the
  // count gave that work has spent stays.
  void Release(ImportCount c, std::uint64_t n);

  std::uint64_t used(ImportCount c) const { return used_[static_cast<int>(c)]; }
  // The count's size: its size above, or what the size of the files noted or the faces held
  // bound it to (see ImportInputScaleOf, ImportBudgetSizes::PerFace, the text held, the work).
  // It only grows as more files are noted.
  std::uint64_t size(ImportCount c) const;
  // The size is the bound of the files' size: below the size above, or for the text held grown
  // past it.
  bool LimitedByInput(ImportCount c) const {
    if (c == ImportCount::TextBytes) return size(c) > sizes_.Of(c);
    return ImportInputScaleOf(c) && size(c) < sizes_.Of(c);
  }
  // The size is the bound the faces held set to a count that follows them, below the size above.
  bool LimitedByFaces(ImportCount c) const { return followInput_ && sizes_.PerFace(c) && size(c) < sizes_.Of(c); }
  // The size is the bound of the machine's memory, above the size above (the texture pixels).
  bool LimitedByMemory(ImportCount c) const { return c == ImportCount::TexturePixels && size(c) > sizes_.Of(c); }
  // The memory the texture pixels follow.
  std::uint64_t memoryBytes() const;
  // The line the user reads, and the console line, when the count `c` ran out: in the words of
  // what bounded it (its size, the files' size or the faces held).
  std::wstring RefusalLine(ImportCount c) const;
  std::string ConsoleText(ImportCount c) const;
  std::uint64_t left(ImportCount c) const { return size(c) > used(c) ? size(c) - used(c) : 0; }
  // The count's size above, which no number of faces held lets it pass.
  std::uint64_t most(ImportCount c) const { return sizes_.Of(c); }
  // The first count that ran out, if one did.
  std::optional<ImportCount> exhausted() const { return exhausted_; }

  // Gives back what the clean-up removed from the model (Release of each): faces that read only
  // to be removed pay for nothing the model keeps, and the work after them (kImportCleanUpCornerWork)
  // is charged against what the kept faces allow.
  void GiveBackRemoved(std::uint64_t faces, std::uint64_t corners, std::uint64_t vertices, std::uint64_t objects);

  // Faces and objects a loader did not make because the clean-up would have removed them (faces
  // whose corners cannot make one, groups without faces): the clean-up counts them as removed,
  // so that what it tells the user is what the file held.
  void NoteNotMade(std::uint64_t faces, std::uint64_t objects);
  std::uint64_t facesNotMade() const { return facesNotMade_; }
  std::uint64_t objectsNotMade() const { return objectsNotMade_; }

 private:
  ImportBudgetSizes sizes_;
  bool followInput_;
  std::uint64_t used_[kImportCountKinds] = {};
  std::optional<ImportCount> exhausted_;
  std::uint64_t inputBytes_ = 0;
  std::uint64_t workKept_ = 0;  // allowance spent by work and kept when what gave it went back
  std::uint64_t facesNotMade_ = 0, objectsNotMade_ = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> inputFiles_;  // device and inode of each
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

// Charges `steps` of work to the import in progress (nothing outside an import); throws
// ImportBudgetExceeded naming the work when the allowance is spent.
void ChargeImportWork(std::uint64_t steps);

// Charges `n` objects of the model and their work (kImportObjectWork each).
void ChargeImportObjects(std::uint64_t n);
// The same without throwing (decoders, C callbacks): false when the allowance is spent.
bool TryChargeImportWork(std::uint64_t steps);

// Notes a model file read by the import in progress (nothing outside an import).
void NoteImportInputFile(std::uint64_t device, std::uint64_t inode, std::uint64_t bytes);

// Notes faces and objects a loader did not make because the clean-up would remove them
// (ImportBudget::NoteNotMade; nothing outside an import).
void NoteImportNotMade(std::uint64_t faces, std::uint64_t objects);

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
// which count passed which size; with `inputBytes` (not 0) the size was the bound of that many
// bytes of model files, and the line says so.
std::wstring ImportBudgetRefusalLine(ImportCount c, std::uint64_t size, std::uint64_t inputBytes = 0);
// The console line of a refusal (without its line end).
std::string ImportBudgetConsoleText(ImportCount c, std::uint64_t size, std::uint64_t inputBytes = 0);
// The same for a count that follows the faces, whose size was the bound of `faces` faces held.
std::wstring ImportPerFaceRefusalLine(ImportCount c, std::uint64_t size, std::uint64_t faces);
std::string ImportPerFaceConsoleText(ImportCount c, std::uint64_t size, std::uint64_t faces);
// The same for the texture pixels, whose size was the bound of `memory` bytes of the machine's memory.
std::wstring ImportMemoryRefusalLine(ImportCount c, std::uint64_t size, std::uint64_t memory);
std::string ImportMemoryConsoleText(ImportCount c, std::uint64_t size, std::uint64_t memory);
// Those of the corners.
std::wstring ImportCornersRefusalLine(std::uint64_t size, std::uint64_t faces);
std::string ImportCornersConsoleText(std::uint64_t size, std::uint64_t faces);
