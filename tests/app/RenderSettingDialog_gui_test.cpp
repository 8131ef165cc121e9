// The drawing-settings panel under a display: it shows the values it is given, a radio click
// writes the globals and redraws, and the separation slider is off without a pattern.
#include <gtest/gtest.h>
#include <wx/radiobox.h>
#include <wx/slider.h>

#include <algorithm>

#include "app/CRenderSettingDialog.h"
#include "core/PMdoc.h"
#include "core/Settings.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"

namespace {

TEST(RenderSettingDialog, ShowsValuesAppliesRadiosAndDisablesSeparationWithoutAPattern) {
  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed(doc.get());
  const int face = g_faceDisplayMode;
  const bool light = g_lighting;
  int redraws = 0;
  auto* dlg = new CRenderSettingDialog(nullptr, [&](int) { ++redraws; }, nullptr);
  std::vector<wxRadioBox*> radios;
  std::vector<wxSlider*> sliders;
  for (wxWindow* c : dlg->GetChildren()) {
    if (auto* r = dynamic_cast<wxRadioBox*>(c)) radios.push_back(r);
    for (wxWindow* g : c->GetChildren())
      if (auto* s = dynamic_cast<wxSlider*>(g)) sliders.push_back(s);
  }
  ASSERT_EQ(radios.size(), 3u);
  // Each box leaves room beside its longest label: the round mark and its gap, the inset on
  // the left and a margin before the box's right side.
  for (wxRadioBox* r : radios) {
    int widest = 0;
    for (unsigned i = 0; i < r->GetCount(); ++i) widest = std::max(widest, r->GetTextExtent(r->GetString(i)).x);
    EXPECT_GE(r->GetSize().x, widest + dlg->FromDIP(40)) << r->GetLabel();
  }
  ASSERT_EQ(sliders.size(), 2u);
  EXPECT_FALSE(sliders[0]->IsEnabled());
  RenderSettingsValues v;
  v.faceMode = 2;
  v.lighting = 1;
  dlg->SetValues(v);
  EXPECT_EQ(radios[0]->GetSelection(), 2);
  EXPECT_EQ(radios[2]->GetSelection(), 1);
  wxCommandEvent e(wxEVT_RADIOBOX, radios[0]->GetId());
  e.SetEventObject(radios[0]);
  radios[0]->HandleWindowEvent(e);
  EXPECT_EQ(g_faceDisplayMode, 2);
  EXPECT_FALSE(g_lighting);
  EXPECT_EQ(redraws, 1);
  dlg->Destroy();
  g_faceDisplayMode = face;
  g_lighting = light;
}

}  // namespace
