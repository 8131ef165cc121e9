// libFuzzer target: a Wavefront material library through its loader. Whatever the bytes, the
// loader ends and stays inside its buffer.
// The input is read under an import budget of the import road's sizes, as a file would be: a
// refusal for what ran out ends it like any failure.
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// MtlFuzzOne.

#include <cstddef>
#include <cstdint>

#include "core/ImportBudget.h"
#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "importers/LoaderMATLIB.h"

inline int MtlFuzzOne(const std::uint8_t* data, std::size_t size) {
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  ImportBudget budget;
  ImportBudgetScope scope(budget);
  budget.NoteInputFile(0, 0, size);
  try {
    LoaderMATLIB loader(L"/nonexistent-fuzz-folder/lib.mtl", doc.model);
    return loader.LoadBytes(reinterpret_cast<const char*>(data), size);
  } catch (const ImportBudgetExceeded&) {
    return 1;  // refused: a failure
  }
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MtlFuzzOne(data, size);
  return 0;
}
#endif
