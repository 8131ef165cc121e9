#pragma once
// The entries of the document's undo and redo lists. A layout snapshot owns a deep copy of the
// pattern sheet whose parts and pattern edges refer to the live model; a model snapshot owns a
// copy of the model's objects. The newest entry of an undo list is always the current state:
// every editing command pushes a snapshot after its change (PMdoc::PushLayoutUndo,
// PMdoc::PushModelUndo), so an undo needs two entries.
//
// Because a layout snapshot points at the live corners and faces, the layout lists are valid
// only while the model's faces stay; whoever rebuilds the model clears them
// (PMdoc::ClearLayoutUndo, which empties the layout redo list too).

#include <memory>

class TKsheet;
class PMmodel;

// The largest number of entries of an undo list.
constexpr int g_maxUndoDepth = 50;

class LayoutSnapshot {
 public:
  LayoutSnapshot() = default;
  // Takes ownership of `sheetCopy`.
  LayoutSnapshot(int snapshotTag, TKsheet* sheetCopy) : tag(snapshotTag), sheet(sheetCopy) {}
  ~LayoutSnapshot();
  LayoutSnapshot(const LayoutSnapshot&) = delete;
  LayoutSnapshot& operator=(const LayoutSnapshot&) = delete;

  // A snapshot of `source`: a deep copy that captures the pattern state of the model's corners.
  static std::unique_ptr<LayoutSnapshot> Capture(int tag, TKsheet& source);

  int tag = 0;               // kept, never read
  TKsheet* sheet = nullptr;  // owned
};

class ModelSnapshot {
 public:
  ModelSnapshot() = default;
  // Takes ownership of `modelCopy`.
  explicit ModelSnapshot(PMmodel* modelCopy) : model(modelCopy) {}
  ~ModelSnapshot();
  ModelSnapshot(const ModelSnapshot&) = delete;
  ModelSnapshot& operator=(const ModelSnapshot&) = delete;

  // A snapshot of the objects of `source` (no materials).
  static std::unique_ptr<ModelSnapshot> Capture(PMmodel& source);

  PMmodel* model = nullptr;  // owned
};
