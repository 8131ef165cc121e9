// libFuzzer target: DXF text through its loader, then the clean-up of the import. Whatever the
// bytes, the loader ends, stays inside its buffer and leaves a model the clean-up accepts.
// The input is read under an import budget of the import road's sizes, as a file would be: a
// refusal for what ran out ends it like any failure.
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// DxfFuzzOne.

#include <cstddef>
#include <cstdint>

#include "core/ImportBudget.h"
#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "importers/LoaderDXF.h"
#include "importers/ReadModelFile.h"

inline int DxfFuzzOne(const std::uint8_t* data, std::size_t size) {
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  ImportBudget budget;
  ImportBudgetScope scope(budget);
  budget.NoteInputFile(0, 0, size);
  try {
    LoaderDXF loader(L"(fuzz input)", doc.model);
    const int status = loader.LoadBytes(reinterpret_cast<const char*>(data), size, nullptr);
    if (status == 0) CleanUpImportedModel(doc, kImportKindOther);
    return status;
  } catch (const ImportBudgetExceeded&) {
    return 1;  // refused: a failure
  }
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DxfFuzzOne(data, size);
  return 0;
}
#endif
