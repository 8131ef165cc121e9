/*
 * Converts between the dialog's integer check states and the two global EPS fill flags; any
 * nonzero state means checked.
 */
#include "output/ExportEPSOptions.h"

#include "output/ExporterEPS.h"

ExportEPSOptions ExportEPSOptions::FromGlobals() {
  ExportEPSOptions o;
  o.noFaceFill = g_epsNoFaceFill ? 1 : 0;
  o.noFlapFill = g_epsNoFlapFill ? 1 : 0;
  return o;
}

void ExportEPSOptions::StoreToGlobals() const {
  g_epsNoFaceFill = noFaceFill != 0;
  g_epsNoFlapFill = noFlapFill != 0;
}
