#pragma once
// Small pieces the document readers of every generation share.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class PMdoc;
class PMface;
class PMhalfedge;
class PMvertex;
class TKsheet;

namespace tvd {

// Finds the corners that edge and pattern-edge records name by face and vertices only.
//
// A face may visit a vertex more than once (a keyhole polygon, a face drawn through a shared
// corner); such corners are told apart by the record's other vertex and handed out in ring
// order, first free corner first. In a face that visits each vertex once every lookup names
// the one corner on the vertex.
//
// Faces of a few corners are searched corner by corner. A face of many corners gets, on its
// first lookup, its corners sorted by what the records look them up by, with a cursor per
// group past the corners already taken: reading a face of n corners costs n log n, not n².
// Taken corners are never given back while a document is read, which the cursors rely on.
class CornerFinder {
 public:
  // The first corner of `face` in ring order that stands on `vertex`; null when there is none.
  PMhalfedge* WithVertex(PMface* face, const PMvertex* vertex);
  // The first corner of `face` in ring order that runs from `from` to `to` and has no edge yet;
  // `taken` (when not null) is passed over too. Null when there is none.
  PMhalfedge* FreeRunning(PMface* face, const PMvertex* from, const PMvertex* to, const PMhalfedge* taken = nullptr);
  // The first corner of `face` in ring order on `vertex` that has no pattern edge yet and fits
  // the record: for a fold (`foldFace` not null) its pattern partner stands on `foldVertex` in
  // `foldFace` and has no pattern edge yet either; for an outline edge it has no pattern
  // partner. Null when there is none. Looked up only once the pattern partners are final.
  PMhalfedge* FreeForPatternEdge(PMface* face, const PMvertex* vertex, const PMface* foldFace,
                                 const PMvertex* foldVertex);
  // Forgets every face's sorted corners (to be called before faces change or go away).
  void Clear();

  // Faces with more corners than this are looked up through sorted corners.
  static constexpr std::size_t kLinearSearchCorners = 16;

 private:
  struct Key {
    std::uintptr_t a = 0, b = 0, c = 0;
    bool operator==(const Key&) const = default;
    bool operator<(const Key& o) const {
      return a != o.a ? a < o.a : b != o.b ? b < o.b : c < o.c;
    }
  };
  // One face's corners sorted by key, ring order kept within a key; cursor[i] of the first
  // entry of a group is where the search of that group starts.
  struct SortedCorners {
    std::vector<std::pair<Key, PMhalfedge*>> entries;
    std::vector<std::uint32_t> cursor;
  };
  enum Lookup { kByVertex, kRunning, kPatternEdge, kLookups };

  static Key KeyOf(Lookup lookup, const PMhalfedge* h);
  SortedCorners& SortedFor(Lookup lookup, PMface* face);
  // The first entry of `face` under `key` that is still available, passing over `skip`.
  template <typename Available>
  PMhalfedge* FirstAvailable(Lookup lookup, PMface* face, const Key& key, const PMhalfedge* skip, Available available);

  std::unordered_map<const PMface*, SortedCorners> sorted_[kLookups];
};

// Empties what a failed read put into `doc` (sheet, objects, materials), so no half-built mesh
// or sheet is left for anyone to trip over before the caller discards the document.
void DiscardDocumentContent(PMdoc& doc);

}  // namespace tvd
