/*
 * Lays out and measures text with Pango for the drawing contexts. MakeLayout builds a font
 * description from a FontSpec through ResolveFont and EmHeight, and MeasureLayout reads the
 * logical extents back in pixels. MeasureText chains the two on a per-thread context set up by
 * ConfigureContext.
 */
#include "platform/gdi/TextLayout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/codepage.h"
#include "platform/gdi/FontResolver.h"

namespace gdi {
namespace detail {
namespace {

constexpr double kDefaultEm = 12.0;
constexpr double kMaxEm = 65535.0;

struct FontDescriptionDeleter {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;

FontDescriptionPtr Describe(const FontSpec& font, double em) {
  FontDescriptionPtr desc(pango_font_description_new());
  pango_font_description_set_family(desc.get(), ResolveFont(font.faceName).family.c_str());
  // A weight of 0 or less means 400; other weights are clamped into 100–1000.
  pango_font_description_set_weight(desc.get(), PangoWeight(std::clamp(font.weight <= 0 ? 400 : font.weight, 100, 1000)));
  // An absolute size is in device units times PANGO_SCALE, so em is in pixels, not points.
  pango_font_description_set_absolute_size(desc.get(), em * PANGO_SCALE);
  return desc;
}

}  // namespace

void GObjectUnref::operator()(void* object) const {
  if (object) g_object_unref(object);
}

void ConfigureContext(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
#if PANGO_VERSION_CHECK(1, 44, 0)
  pango_context_set_round_glyph_positions(context, FALSE);
#endif
}

double EmHeight(PangoContext* context, const FontSpec& font) {
  // A negative height is the em height itself (-16 gives 16); a positive height is a cell height,
  // converted below.
  if (font.height == 0) return kDefaultEm;
  if (font.height < 0) return std::min(-double(font.height), kMaxEm);
  // A cell height: scale the em by the family's ascent + descent.
  const double probe = 1000.0;
  FontDescriptionPtr desc = Describe(font, probe);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, desc.get(), nullptr);
  double cell = 0;
  if (metrics) {
    cell = double(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
  }
  // !(cell > 0) also catches NaN; without usable metrics the cell height serves as the em.
  if (!(cell > 0)) return std::min(double(font.height), kMaxEm);
  // Scaling from a 1000 px probe: if ascent plus descent comes to 1250 px, height 20 gives an em
  // of 20·1000/1250 = 16 px.
  return std::min(double(font.height) * probe / cell, kMaxEm);
}

PangoLayoutPtr MakeLayout(PangoContext* context, const FontSpec& font, std::wstring_view text) {
  PangoLayoutPtr layout(pango_layout_new(context));
  FontDescriptionPtr desc = Describe(font, EmHeight(context, font));
  pango_layout_set_font_description(layout.get(), desc.get());
  // Single-paragraph mode keeps newlines in the text from starting new lines.
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  const std::string utf8 = WideToUtf8(std::wstring(text));
  pango_layout_set_text(layout.get(), utf8.data(), int(utf8.size()));
  return layout;
}

TextBox MeasureLayout(PangoLayout* layout) {
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  TextBox box;
  box.width = double(logical.width) / PANGO_SCALE;
  box.height = double(logical.height) / PANGO_SCALE;
  box.baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  return box;
}

}  // namespace detail

Size MeasureText(const FontSpec& font, std::wstring_view text) {
  // One measuring context for the thread; layouts do not depend on any surface because
  // metrics are unhinted.
  thread_local detail::PangoContextPtr context = [] {
    detail::PangoContextPtr c(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    detail::ConfigureContext(c.get());
    return c;
  }();
  detail::PangoLayoutPtr layout = detail::MakeLayout(context.get(), font, text);
  const detail::TextBox box = detail::MeasureLayout(layout.get());
  // lround rounds halves away from zero, so a width of 10.5 becomes 11.
  return Size{int(std::lround(box.width)), int(std::lround(box.height))};
}

}  // namespace gdi
