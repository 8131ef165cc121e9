#pragma once
// The 3D drawing-settings panel's values without windows: the face, edge and lighting radios,
// the separation slider (only with a pattern) and the field-of-view slider, and its reset.

#include <functional>

class PMdoc;

struct RenderSettingsValues {
  int faceMode = 0;     // g_faceDisplayMode
  int edgeMode = 0;     // 0 edges in line-type colours (bUseEdgeColor), 1 black
  int lighting = 0;     // 0 on, 1 off
  int separation = 1;   // iPartsSeparateIndex, 0..9
  int fieldOfView = 25; // iModelViewParsSlide, 0..100
};

// The panel's values from the globals.
RenderSettingsValues CurrentRenderSettings();
// A radio was clicked: lighting, face mode and edge colours from the values.
void ApplyRenderRadios(const RenderSettingsValues& v);
// The separation slider: nothing without a pattern; else the level (held to 0..9) and the
// exploded view recomputed. True when it changed something.
bool ApplySeparation(PMdoc* doc, int level);
// The field-of-view slider (held to 0..100); `setPerspective` gets the 3D view's parameter.
void ApplyFieldOfView(int position, const std::function<void(double)>& setPerspective);
// "リセット": field of view 25, lighting on, colour and texture, edge colours, separation 3.
RenderSettingsValues ResetRenderSettings(PMdoc* doc, const std::function<void(double)>& setPerspective);
