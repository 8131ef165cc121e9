// libFuzzer target: 3D Studio bytes through the loader and the clean-up of the import. Whatever
// the bytes, the chunk walks end and stay inside their parents, and every index is checked.
// The input is read under an import budget of the import road's sizes (ImportRoadBudget.h).
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// TdsFuzzOne.

#include <cstddef>
#include <cstdint>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "fuzz/ImportRoadBudget.h"
#include "importers/Loader3DS.h"
#include "importers/ReadModelFile.h"

inline int TdsFuzzOne(const std::uint8_t* data, std::size_t size) {
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  return UnderImportBudget(size, 1, [&] {
    int status;
    {
      Loader3DS loader(L"/nonexistent/fuzz.3ds", doc.model);
      status = loader.Load(data, size);
    }
    if (status == 0) CleanUpImportedModel(doc, kImportKindOther);
    return status;
  });
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TdsFuzzOne(data, size);
  return 0;
}
#endif
