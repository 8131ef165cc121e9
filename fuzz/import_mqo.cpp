// libFuzzer target: a Metasequoia document through its loader (tokenizer, binary vertex blocks,
// skipped chunks, tessellation), then the clean-up of the import. Whatever the bytes, the loader
// ends, stays inside its buffer and leaves a model the clean-up accepts.
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// MqoFuzzOne.

#include <cstddef>
#include <cstdint>

#include "core/ImportBudget.h"
#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "importers/LoaderMQO.h"
#include "importers/ReadModelFile.h"

inline int MqoFuzzOne(const std::uint8_t* data, std::size_t size) {
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  // Within an import budget as the import road gives one, for bytes of this size: what the
  // loader makes, and the work it does, are charged; a refusal ends the run as it ends an import.
  ImportBudget budget;
  ImportBudgetScope scope(budget);
  budget.NoteInputFile(0, 0, size);
  try {
    const int status = ImportMQOBytes(data, size, L"/nonexistent-fuzz-folder/model.mqo", &doc);
    if (status == 0) CleanUpImportedModel(doc, kImportKindMQO);
    return status;
  } catch (const ImportBudgetExceeded&) {
    return 1;  // refused, as the import road refuses it
  }
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MqoFuzzOne(data, size);
  return 0;
}
#endif
