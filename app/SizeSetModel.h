#pragma once
// What the assembled-size dialog holds and computes, without the toolkit: the three sizes and
// the scale as the texts of their fields, the linked updates when the user edits one field, the
// check of OK and the scale read back. The dialog window only copies texts between this and
// its controls.
//
// Editing a field recomputes the others from that field alone and leaves the edited text as
// the user typed it; the window writes the recomputed texts without raising change events, so
// one keystroke is one update and no field is rewritten from a rounded copy of another.

#include <string>

#include "core/ScaledSizeFields.h"

class PMdoc;

class SizeSetModel {
 public:
  enum Field { kHeight, kWidth, kDepth, kScale };

  // Extents of the model's box in model units (x: width, y: height, z: depth), the scale in
  // millimetres per model unit, and whether fields show inches.
  SizeSetModel(double extentX, double extentY, double extentZ, double scaleMM, bool inches);
  // The box and pattern scale of `doc` (its model's box as it is), the unit from iLengthUnitID;
  // the font-size check box is shown when the document's sheet has a text.
  static SizeSetModel ForDocument(const PMdoc& doc, double scaleMM);

  // Texts as the fields show them.
  const std::wstring& Text(Field f) const { return fields_.Text(f); }
  // "in" or "mm" for the four unit labels.
  const wchar_t* UnitLabel() const { return fields_.inches() ? L"in" : L"mm"; }
  bool inches() const { return fields_.inches(); }
  // Field length limits: 10 characters for a size, 16 for the scale.
  static int MaxLength(Field f) { return f == kScale ? 16 : 10; }

  // The user changed field `f` to `text`. The other fields are recomputed from it; the typed
  // text stays as it is. A size typed for an axis without extent changes nothing else.
  // Returns true when other fields changed.
  bool Edit(Field f, const std::wstring& text) { return fields_.Edit(f, text); }

  // The check of OK: the largest of the three sizes, in millimetres, from 1 to 50000.
  bool SizesAcceptable() const { return fields_.SizesAcceptable(); }
  // Message shown when they are not.
  static constexpr unsigned kMsgSizeRange = 197;

  // The scale the fields give, in millimetres per model unit.
  double ResultScaleMM() const { return fields_.ResultScaleMM(); }

  bool showFontSizeCheck = false;
  bool changeFontSize = false;

 private:
  ScaledSizeFields fields_;  // height (y), width (x), depth (z), scale
};
