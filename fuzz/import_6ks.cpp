// libFuzzer target: scene bytes of the outside modeller through the loader, the clean-up of
// the import and the edge records. Whatever the bytes, the record walk ends, no count or length
// moves it backwards or allocates beyond the bytes present, and the edge records never reach
// outside their shape.
// The input is read under an import budget of the import road's sizes, as a file would be: a
// refusal for what ran out ends it like any failure.
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// SksFuzzOne.

#include <cstddef>
#include <cstdint>

#include "core/ImportBudget.h"
#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "importers/Loader6KS.h"
#include "importers/ReadModelFile.h"

inline int SksFuzzOne(const std::uint8_t* data, std::size_t size) {
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  ImportBudget budget;
  ImportBudgetScope scope(budget);
  budget.NoteInputFile(0, 0, size);
  int status = -1;
  try {
    {
      Loader6KS loader(L"/nonexistent/fuzz.6ks", doc.model);
      status = loader.Load(data, size);
    }
    if (status == 0) CleanUpImportedModel(doc, kImportKind6KS);
  } catch (const ImportBudgetExceeded&) {
    status = 1;  // refused: a failure
  }
  ClearRokinfoList();
  return status;
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SksFuzzOne(data, size);
  return 0;
}
#endif
