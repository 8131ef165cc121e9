// libFuzzer target: scene bytes of the outside modeller through the loader, the clean-up of
// the import and the edge records. Whatever the bytes, the record walk ends, no count or length
// moves it backwards or allocates beyond the bytes present, and the edge records never reach
// outside their shape.
// The input is read under an import budget of the import road's sizes (ImportRoadBudget.h).
//
// Tests replay the seeds by including this file with TV_FUZZ_NO_ENTRY defined and calling
// SksFuzzOne.

#include <cstddef>
#include <cstdint>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "fuzz/ImportRoadBudget.h"
#include "importers/Loader6KS.h"
#include "importers/ReadModelFile.h"

inline int SksFuzzOne(const std::uint8_t* data, std::size_t size) {
  PMdoc doc;
  doc.model = new PMmodel(&doc);
  const int status = UnderImportBudget(size, 1, [&] {
    int loaded;
    {
      Loader6KS loader(L"/nonexistent/fuzz.6ks", doc.model);
      loaded = loader.Load(data, size);
    }
    if (loaded == 0) CleanUpImportedModel(doc, kImportKind6KS);
    return loaded;
  });
  ClearRokinfoList();
  return status;
}

#ifndef TV_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SksFuzzOne(data, size);
  return 0;
}
#endif
