#pragma once
// Text shaping for the drawing contexts: one Pango layout per TextOut, with the font options
// every backend shares (no anti-aliasing, unhinted metrics so that widths do not depend on
// the device or the rotation).

#include <memory>
#include <string_view>

#include "platform/gdi/DrawContext.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace gdi {

// Width and cell height of `text` in `font`, in device pixels, rounded to whole pixels.
Size MeasureText(const FontSpec& font, std::wstring_view text);

namespace detail {

struct GObjectUnref {
  void operator()(void* object) const;
};
using PangoContextPtr = std::unique_ptr<PangoContext, GObjectUnref>;
using PangoLayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

// Applies the shared font options to a context.
void ConfigureContext(PangoContext* context);
// A single-line layout of the text in the font (escapement not applied).
PangoLayoutPtr MakeLayout(PangoContext* context, const FontSpec& font, std::wstring_view text);

struct TextBox {
  double width = 0;
  double height = 0;    // ascent + descent
  double baseline = 0;  // from the top of the cell
};
TextBox MeasureLayout(PangoLayout* layout);

// The em height in pixels that `font.height` asks for.
double EmHeight(PangoContext* context, const FontSpec& font);

}  // namespace detail
}  // namespace gdi
