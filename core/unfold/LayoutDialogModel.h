#pragma once
// What the layout options dialog holds and computes, without the toolkit: the layout kind
// (fit to one page, or given dimensions), the gap between parts, keeping parts inside pages,
// the scale and the assembled size of the model it gives (width x, height y, depth z), and
// making the scale the default. Every number is the text of its field. The dialog window only
// copies texts between this and its controls, and writes recomputed texts back without raising
// change events, so one edit is one update.

#include <string>

#include "core/ScaledSizeFields.h"

class PMdoc;

class LayoutDialogModel {
 public:
  enum Field { kWidth, kHeight, kDepth, kScale, kSpacing };

  // Extents of the model's box in model units and whether the fields show inches.
  LayoutDialogModel(double extentX, double extentY, double extentZ, bool inches);

  // The fields as the caller fills them: the gap ("%d" of its whole millimetres, or "%.2f"
  // inches), the layout kind and keep-in-pages from the layout options, the scale from the
  // pattern scale in millimetres per model unit (one never set falls back to the document's
  // scale before unfolding, then to the default), and the sizes from the scale. `doc` gives the
  // box; the unit comes from iLengthUnitID.
  static LayoutDialogModel ForDocument(const PMdoc& doc);
  void Load(double scaleMM, double spacingMM, bool fitToPage, bool keep);

  const std::wstring& Text(Field f) const { return f == kSpacing ? spacing_ : fields_.Text(f); }
  // Field length limits: 12 characters for the scale, 10 for the others.
  static int MaxLength(Field f) { return f == kScale ? 12 : 10; }
  const wchar_t* UnitLabel() const { return fields_.inches() ? L"in" : L"mm"; }
  bool inches() const { return fields_.inches(); }
  // Characters the gap field takes as typed: digits, and the decimal point in inches.
  bool SpacingAccepts(wchar_t ch) const { return (ch >= L'0' && ch <= L'9') || (fields_.inches() && ch == L'.'); }

  // The user changed field `f` to `text`; the linked fields are recomputed (the edited text
  // stays as typed). A size typed for an axis without extent changes nothing else. Returns
  // true when another field changed.
  bool Edit(Field f, const std::wstring& text);

  // 0 fit to one page, 1 given dimensions (-1 none chosen).
  int layoutKind = -1;
  bool keepInPages = false;
  bool makeDefault = false;
  // Every field and check box but the two radio buttons is enabled only with given dimensions.
  bool FieldsEnabled() const { return layoutKind == 1; }

  // The check of OK, whatever the layout kind: the largest size, in millimetres, from 1 to
  // 50000 inclusive.
  bool SizesAcceptable() const { return fields_.SizesAcceptable(); }
  static constexpr const wchar_t* kSizeRangeMessage = L"組み上がりサイズには 1～50000mm の値を指定してください";

  double ResultScaleMM() const { return fields_.ResultScaleMM(); }
  double ResultSpacingMM() const;
  // After OK: the layout options, the document's pattern scale, the default scale (with make
  // default) and the document's scale before unfolding (without fit to one page).
  void Store(PMdoc& doc) const;

 private:
  ScaledSizeFields fields_;  // width (x), height (y), depth (z), scale
  std::wstring spacing_;
};
