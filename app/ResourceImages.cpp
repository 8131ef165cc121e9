/*
 * Serves the embedded SVG pictures. The first 17 entries are tool-bar images in order, the entry
 * after them is the splash picture, and dialog icons are found by a name prefix.
 */
#include "app/ResourceImages.h"

#include <wx/dcmemory.h>
#include <wx/font.h>

#include <cstring>
#include <string>

#include "app/CommandTable.h"
#include "platform/StringTable.h"

namespace {
const EmbeddedSvg kPictures[] = {
#include "res/Icons.inc"
};
constexpr int kToolbarImages = 17;
}  // namespace

std::span<const EmbeddedSvg> EmbeddedPictures() { return kPictures; }

wxBitmapBundle ToolbarImage(int index, int size) {
  // An index out of range gives an empty bundle.
  if (index < 0 || index >= kToolbarImages) return {};
  return wxBitmapBundle::FromSVG(kPictures[index].text, wxSize(size, size));
}

wxBitmapBundle DialogIcon(int id, int size) {
  // The trailing underscore keeps id 34 from matching a picture named for id 349. The first
  // matching picture wins.
  const std::string prefix = "icon" + std::to_string(id) + "_";
  for (const EmbeddedSvg& p : EmbeddedPictures())
    if (std::strncmp(p.name, prefix.c_str(), prefix.size()) == 0)
      return wxBitmapBundle::FromSVG(p.text, wxSize(size, size));
  return {};
}

wxBitmap SplashBitmap() {
  const EmbeddedSvg& splash = kPictures[kToolbarImages];
  wxBitmap bmp = wxBitmapBundle::FromSVG(splash.text, wxSize(520, 316)).GetBitmap(wxSize(520, 316));
  if (!bmp.IsOk()) return bmp;
  wxMemoryDC dc(bmp);
  dc.SetTextForeground(*wxWHITE);
  const wxString title(LoadResString(AFX_IDS_APP_TITLE));
  int points = 17;
  dc.SetFont(wxFont(wxFontInfo(points).Bold()));
  while (points > 8 && dc.GetTextExtent(title).x > 480) dc.SetFont(wxFont(wxFontInfo(--points).Bold()));
  dc.DrawText(title, 20, 258);
  dc.SetFont(wxFont(wxFontInfo(10)));
  dc.DrawText(wxString(LoadResStringEnglish(AFX_IDS_APP_TITLE)) + wxS("  Ver.4.2.4"), 22, 288);
  // The bitmap is deselected, so the drawing is finished before it is returned.
  dc.SelectObject(wxNullBitmap);
  return bmp;
}
