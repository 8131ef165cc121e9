// libFuzzer target: LightWave bytes through the loader and the clean-up of the import. Whatever
// the bytes, the chunk walk ends, every read stays inside the file and every index inside its
// list. The input is read under an import budget of the import road's sizes (ImportRoadBudget.h).
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// LwoFuzzOne.

#include <cstddef>
#include <cstdint>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "fuzz/ImportRoadBudget.h"
#include "importers/LoaderLWO.h"
#include "importers/ReadModelFile.h"

inline int LwoFuzzOne(const std::uint8_t* data, std::size_t size) {
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  return UnderImportBudget(size, 1, [&] {
    LoaderLWO loader(L"/nonexistent/fuzz.lwo", doc.model);
    const int status = loader.Load(data, size);
    if (status == 0) CleanUpImportedModel(doc, kImportKindOther);
    return status;
  });
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LwoFuzzOne(data, size);
  return 0;
}
#endif
