// libFuzzer target: Wavefront OBJ text through the loader, then the clean-up of the import.
// Whatever the bytes, the loader ends, stays inside its buffer and leaves a model the clean-up
// accepts. Material libraries and textures are looked for beside a path that names nothing.
// The input is read under an import budget of the import road's sizes (ImportRoadBudget.h).
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// ObjFuzzOne.

#include <cstddef>
#include <cstdint>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "importers/LoaderOBJ.h"
#include "fuzz/ImportRoadBudget.h"
#include "importers/ReadModelFile.h"

inline int ObjFuzzOne(const std::uint8_t* data, std::size_t size) {
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  return UnderImportBudget(size, 1, [&] {
    LoaderOBJ loader(L"/nonexistent-fuzz-folder/model.obj", doc.model);
    const int status = loader.LoadBytes(reinterpret_cast<const char*>(data), size, nullptr);
    if (status == 0) CleanUpImportedModel(doc, kImportKindOther);
    return status;
  });
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ObjFuzzOne(data, size);
  return 0;
}
#endif
