// libFuzzer target: STL bytes through the binary or the text reader (chosen by the first byte),
// then the clean-up of the import. Whatever the bytes, the readers end, stay inside their
// buffer and leave a model the clean-up accepts.
// The input is read under an import budget of the import road's sizes (ImportRoadBudget.h).
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// StlFuzzOne.

#include <cstddef>
#include <cstdint>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "fuzz/ImportRoadBudget.h"
#include "importers/LoaderSTL.h"
#include "importers/ReadModelFile.h"

inline int StlFuzzOne(const std::uint8_t* data, std::size_t size, bool binary) {
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  return UnderImportBudget(size, 1, [&] {
    const int status = binary ? LoadSTLBinary(data, size, doc.model) : LoadSTLAscii(data, size, doc.model);
    if (status == 0) CleanUpImportedModel(doc, kImportKindOther);
    return status;
  });
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StlFuzzOne(data, size, IsBinarySTL(data, size));
  return 0;
}
#endif
