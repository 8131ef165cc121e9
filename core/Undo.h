#pragma once
// The entries of the document's undo and redo lists. A layout snapshot owns a deep copy of the
// pattern sheet whose parts and pattern edges refer to the live model; a model snapshot owns a
// copy of the model's objects.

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

  PMmodel* model = nullptr;  // owned
};
