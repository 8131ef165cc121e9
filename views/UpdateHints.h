#pragma once
// The hints that go with UpdateAllViews: what changed, so that each view updates what it must.
enum : int {
  kHintRedraw = 0,
  kHintProjection = 2,
  kHintResetView = 3,
  kHintFitPattern = 4,
  kHintPatternResized = 5,
  kHintUnfolded = 6,
  kHintClearSelection = 7,
  kHintUndoRedo = 8,
  kHintPageGrid = 9,
  kHintAxisChanged = 10,
  kHintAxisChangedTilt = 11,
  kHintFlapsShown = 12,
  kHintToolChanged = 13,
  kHintTextureFilter = 14,
  kHintObjectsChanged = 15,
  kHintNewDocument = 1000,
};
