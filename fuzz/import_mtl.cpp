// libFuzzer target: a Wavefront material library through its loader. Whatever the bytes, the
// loader ends and stays inside its buffer.
// The input is read under an import budget of the import road's sizes (ImportRoadBudget.h).
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// MtlFuzzOne.

#include <cstddef>
#include <cstdint>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "fuzz/ImportRoadBudget.h"
#include "importers/LoaderMATLIB.h"

inline int MtlFuzzOne(const std::uint8_t* data, std::size_t size) {
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  return UnderImportBudget(size, 1, [&] {
    LoaderMATLIB loader(L"/nonexistent-fuzz-folder/lib.mtl", doc.model);
    return loader.LoadBytes(reinterpret_cast<const char*>(data), size);
  });
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MtlFuzzOne(data, size);
  return 0;
}
#endif
