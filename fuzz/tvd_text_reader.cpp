// libFuzzer target: the reader of text documents on arbitrary bytes. A read that succeeds
// must leave a document whose destruction is clean; a failed one an empty document, and the
// process-wide face display mode untouched.
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// TvdTextReaderFuzzOne.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CLoaderWorkInfoV2.h"

// Reads the bytes into a new document; returns the reader's result.
inline int TvdTextReaderFuzzOne(const std::uint8_t* data, std::size_t size) {
  const int faceMode = g_faceDisplayMode;
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  CLoaderWorkInfoV2 loader(L"(fuzz input)", &doc, false);
  const int result = loader.LoadFromMemory(data, size);
  if (result != 0) {
    if (!doc.model->objects.empty() || !doc.model->materials.empty() || doc.sheet) std::abort();
    if (g_faceDisplayMode != faceMode) std::abort();
  }
  g_faceDisplayMode = faceMode;
  return result;
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TvdTextReaderFuzzOne(data, size);
  return 0;
}
#endif
