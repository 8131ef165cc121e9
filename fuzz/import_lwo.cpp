// libFuzzer target: LightWave bytes through the loader and the clean-up of the import. Whatever
// the bytes, the chunk walk ends, every read stays inside the file and every index inside its
// list.
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// LwoFuzzOne.

#include <cstddef>
#include <cstdint>

#include "core/ImportBudget.h"
#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "importers/LoaderLWO.h"
#include "importers/ReadModelFile.h"

inline int LwoFuzzOne(const std::uint8_t* data, std::size_t size) {
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  // Within an import budget as the import road gives one, for bytes of this size: what the
  // loader makes, and the work it does, are charged; a refusal ends the run as it ends an import.
  ImportBudget budget;
  ImportBudgetScope scope(budget);
  budget.NoteInputFile(0, 0, size);
  try {
    LoaderLWO loader(L"/nonexistent/fuzz.lwo", doc.model);
    const int status = loader.Load(data, size);
    if (status == 0) CleanUpImportedModel(doc, kImportKindOther);
    return status;
  } catch (const ImportBudgetExceeded&) {
    return 1;  // refused, as the import road refuses it
  }
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LwoFuzzOne(data, size);
  return 0;
}
#endif
