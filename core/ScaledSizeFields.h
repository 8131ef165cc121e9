#pragma once
// Three size fields and a scale field of a dialog kept in step, without the toolkit: each size
// is the model's extent on its axis times the scale. Editing the scale rewrites the sizes;
// editing a size rewrites the scale and the other two sizes; the edited text stays as typed.
// Sizes show "%d" of whole millimetres, or "%.2f" in inches; the scale shows "%.6f" (per inch
// in inches).

#include <string>

class ScaledSizeFields {
 public:
  static constexpr int kScale = 3;  // fields 0..2 are the sizes, in the order of the extents

  // Extents in model units, as the caller wants them used (not checked here).
  ScaledSizeFields(double extent0, double extent1, double extent2, bool inches);

  // The scale field from a scale in millimetres per model unit, and every size from it.
  void LoadScaleMM(double scaleMM);

  const std::wstring& Text(int field) const { return text_[field]; }
  bool inches() const { return inches_; }

  // The user changed `field` to `text`. A size typed for an axis without extent changes
  // nothing else. Returns true when another of the four fields changed.
  bool Edit(int field, const std::wstring& text);

  // The largest of the three sizes, in millimetres, lies from 1 to 50000.
  bool SizesAcceptable() const;
  // The scale the fields give, in millimetres per model unit.
  double ResultScaleMM() const;

 private:
  std::wstring SizeText(double size) const;
  void WriteSizes(double scale, int except);

  double extent_[3];
  bool inches_;
  std::wstring text_[4];
};
