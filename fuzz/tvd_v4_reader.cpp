// libFuzzer target: the reader of sub-version 6 documents on arbitrary bytes. A read that
// succeeds must leave a document whose destruction is clean; a failed one an empty document.
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// TvdV4ReaderFuzzOne.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/TKsheet.h"
#include "docformat/CLoaderWorkInfoV4.h"

// Reads the bytes into a new document; returns the reader's result.
inline int TvdV4ReaderFuzzOne(const std::uint8_t* data, std::size_t size) {
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  CLoaderWorkInfoV4 loader(L"(fuzz input)", &doc, false);
  const int result = loader.LoadFromMemory(data, size);
  if (result != 0 && (!doc.model->objects.empty() || !doc.model->materials.empty() || doc.sheet)) std::abort();
  return result;
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TvdV4ReaderFuzzOne(data, size);
  return 0;
}
#endif
