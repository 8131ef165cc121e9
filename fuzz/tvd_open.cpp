// libFuzzer target: opening a document from arbitrary bytes, through the choice of reader by
// the first line and sub-version. A failed open must leave the document empty; the kind is set
// only when a reader ran.
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// TvdOpenFuzzOne.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/pattern/Flaps.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKsheet.h"
#include "docformat/OpenTvdFile.h"

// Opens the bytes into a new document; returns the result and sets `kind` (-1 when no reader
// ran).
inline int TvdOpenFuzzOne(const std::uint8_t* data, std::size_t size, int& kind) {
  const int faceMode = g_faceDisplayMode;
  const bool autoMerge = g_autoMergeFlaps;
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  kind = -1;
  const int result = OpenTvdFromMemory(data, size, &doc, false, kind);
  if (result != 0 && (!doc.model->objects.empty() || !doc.model->materials.empty() || doc.sheet)) std::abort();
  if (kind != -1 && kind != 2 && kind != 3 && kind != 4) std::abort();
  g_faceDisplayMode = faceMode;
  g_autoMergeFlaps = autoMerge;
  return result;
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int kind = -1;
  TvdOpenFuzzOne(data, size, kind);
  return 0;
}
#endif
