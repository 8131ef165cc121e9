/*
 * Moves values between the drawing-settings panel and the globals they mirror. The radio values
 * use 0 for "on". Face mode, separation and field of view are clamped before they are stored.
 */
#include "app/RenderSettingsLogic.h"

#include <algorithm>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/pattern/ExplodedView.h"
#include "views/ModelCamera.h"

RenderSettingsValues CurrentRenderSettings() {
  RenderSettingsValues v;
  v.faceMode = g_faceDisplayMode;
  v.edgeMode = bUseEdgeColor ? 0 : 1;
  v.lighting = g_lighting ? 0 : 1;
  v.separation = iPartsSeparateIndex;
  v.fieldOfView = iModelViewParsSlide;
  return v;
}

void ApplyRenderRadios(const RenderSettingsValues& v) {
  g_lighting = v.lighting == 0;
  // Face modes outside 0..2 are clamped to the nearest end.
  g_faceDisplayMode = std::clamp(v.faceMode, 0, 2);
  bUseEdgeColor = v.edgeMode == 0;
}

bool ApplySeparation(PMdoc* doc, int level) {
  if (!doc || !doc->sheet) return false;
  iPartsSeparateIndex = std::clamp(level, 0, 9);
  if (doc->model) UpdateExplodedView(doc->model);
  return true;
}

void ApplyFieldOfView(int position, const std::function<void(double)>& setPerspective) {
  position = std::clamp(position, 0, 100);
  // The clamped position goes both to the view and to the stored slider value.
  if (setPerspective) setPerspective(PerspectiveFromSlider(position));
  iModelViewParsSlide = position;
}

RenderSettingsValues ResetRenderSettings(PMdoc* doc, const std::function<void(double)>& setPerspective) {
  RenderSettingsValues v;
  // A default-built value gives face mode 0, edge colours and lighting on. The separation default
  // of 1 is overridden to 3 here. The exploded view is recomputed only when there is a sheet.
  v.separation = 3;
  ApplyFieldOfView(25, setPerspective);
  iPartsSeparateIndex = 3;
  if (doc && doc->sheet && doc->model) UpdateExplodedView(doc->model);
  ApplyRenderRadios(v);
  return v;
}
