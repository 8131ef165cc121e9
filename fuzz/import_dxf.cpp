// libFuzzer target: DXF text through its loader, then the clean-up of the import. Whatever the
// bytes, the loader ends, stays inside its buffer and leaves a model the clean-up accepts.
// The input is read under an import budget of the import road's sizes (ImportRoadBudget.h).
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// DxfFuzzOne.

#include <cstddef>
#include <cstdint>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "importers/LoaderDXF.h"
#include "fuzz/ImportRoadBudget.h"
#include "importers/ReadModelFile.h"

inline int DxfFuzzOne(const std::uint8_t* data, std::size_t size) {
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  return UnderImportBudget(size, 1, [&] {
    LoaderDXF loader(L"(fuzz input)", doc.model);
    const int status = loader.LoadBytes(reinterpret_cast<const char*>(data), size, nullptr);
    if (status == 0) CleanUpImportedModel(doc, kImportKindOther);
    return status;
  });
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DxfFuzzOne(data, size);
  return 0;
}
#endif
