// libFuzzer target: a COLLADA document through its loader, then the clean-up of the import.
// Whatever the bytes, the loader ends (nesting and instancing are bounded, and outside an import
// it runs under a budget of the import road's sizes of its own, its work included) and leaves a
// model the clean-up accepts. Run it with the limits of an import: -timeout=10 (2 s and the
// sanitizers' slowing) and -rss_limit_mb=1024 (300 MB and the sanitizers' own).
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// DaeFuzzOne.

#include <cstddef>
#include <cstdint>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "importers/LoaderDAE.h"
#include "importers/ReadModelFile.h"

inline int DaeFuzzOne(const std::uint8_t* data, std::size_t size) {
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  int status;
  {
    LoaderDAE loader(L"/nonexistent-fuzz-folder/model.dae", doc.model);
    status = loader.LoadBytes(reinterpret_cast<const char*>(data), size);
  }
  if (status == 0) CleanUpImportedModel(doc, kImportKindKML);
  return status;
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DaeFuzzOne(data, size);
  return 0;
}
#endif
