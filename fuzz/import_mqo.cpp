// libFuzzer target: a Metasequoia document through its loader (tokenizer, binary vertex blocks,
// skipped chunks, tessellation), then the clean-up of the import. Whatever the bytes, the loader
// ends, stays inside its buffer and leaves a model the clean-up accepts. The input is read under
// an import budget of the import road's sizes (ImportRoadBudget.h).
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// MqoFuzzOne.

#include <cstddef>
#include <cstdint>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "fuzz/ImportRoadBudget.h"
#include "importers/LoaderMQO.h"
#include "importers/ReadModelFile.h"

inline int MqoFuzzOne(const std::uint8_t* data, std::size_t size) {
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  return UnderImportBudget(size, 1, [&] {
    const int status = ImportMQOBytes(data, size, L"/nonexistent-fuzz-folder/model.mqo", &doc);
    if (status == 0) CleanUpImportedModel(doc, kImportKindMQO);
    return status;
  });
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MqoFuzzOne(data, size);
  return 0;
}
#endif
