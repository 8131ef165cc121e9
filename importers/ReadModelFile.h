#pragma once
// The reading half of importing a foreign model: the extension table, the new document the
// chosen loader fills, and the clean-up of its model by format kind. Failures come back as a
// message string: a non-empty one is for the caller to show, an empty one was already shown.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ImportBudget.h"
#include "importers/ModelLoader.h"

class PMdoc;

// Clean-up groups of the formats.
enum ImportKind : int {
  kImportKind6KS = 2,      // edge records applied, mirror pairing
  kImportKindMQO = 3,      // mirror pairing
  kImportKindKML = 4,      // edge welding and mirror pairing
  kImportKindOther = 99,   // clean-up and names only
};

struct ImportFormat {
  const wchar_t* extension;  // with its dot, lower case
  ModelLoaderEntry loader;   // null while the format's loader is not built in
  int kind;
  bool waitCursor;           // the wait cursor is shown while the loader runs
};

// The formats in the order their extensions are tested (ignoring case).
const std::vector<ImportFormat>& ImportFormatTable();
// The table entry for the extension of `path`, or null.
const ImportFormat* FindImportFormat(const std::wstring& path);

struct ModelReadResult {
  std::unique_ptr<PMdoc> doc;  // the read and cleaned-up document; null on failure
  std::wstring message;        // on failure: the text to show, empty when already shown
  int kind = 0;                // the format's kind (0 when no loader ran)
  int status = -1;             // the loader's status (-1 when no loader ran)
  std::optional<ImportCount> exhausted;  // the count of the import budget that ran out, if one did
};

// Runs a loader entry on a new document the way the import road does (under the wait cursor when
// asked): its status, or -1 when it threw a message string, which `message` then holds (empty when
// it was already shown). A loader that runs out of memory (an allocation fails or a size is past
// what a container can hold) ends with kImportFailed: nothing of it escapes.
// The loader runs with an import budget in progress: the one a caller opened already (a scope
// of its own sizes), else a new one of the road's sizes; the file at `path` is noted in it as the
// first model file whose size its counts follow. When a count of it runs out, whatever
// the loader returned, the result is -1 with the refusal in `message` (ImportRefusalMessage, or
// for a count bounded by the faces held the generic message and ImportPerFaceRefusalLine), the
// count in `exhausted` (when given), and the refusal on the console line.
int RunImportLoader(ModelLoaderEntry loader, const std::wstring& path, PMdoc* doc, bool waitCursor, std::wstring& message,
                    std::optional<ImportCount>* exhausted = nullptr);

// What the user reads when the import budget's count `c` of size `size` ran out: the generic
// failure message and a line saying the model is too large and which count (and, with
// `inputBytes`, that the size was the bound of that many bytes of model files).
std::wstring ImportRefusalMessage(ImportCount c, std::uint64_t size, std::uint64_t inputBytes = 0);

// Reads the model file at `path` into a new document and cleans its model up by kind. The new
// document's model starts with the default-material colour of display-colour entry 0 and the
// path as its imported model path (a relative path anchored in the working folder first). Nothing outside the new document changes; running out of
// memory while reading or cleaning up is a failure with the generic message. The loader and the
// clean-up share one import budget (a caller's, else one of the road's sizes): a count that runs
// out in either refuses the import as RunImportLoader does.
ModelReadResult ReadModelFile(const std::wstring& path);

// The refusal of a model whose coordinates no document could hold.
inline constexpr wchar_t kMsgModelOutOfRange[] =
    L"座標の値が大きすぎるか数値でない頂点があるため、モデルデータを読み込めませんでした";

// What the user reads when the loader made `faces` faces and the clean-up removed every one of
// them: the generic failure message and a line naming the cause (no face had an area, or its
// corners lay closer together than the clean-up's least distance).
std::wstring AllFacesDroppedMessage(std::uint64_t faces);


// The clean-up steps of `kind` on a freshly read document, then the welding of its open edges
// (the kinds that weld in their clean-up are not welded twice). First the model's numbers are
// brought into range (BringImportedNumbersIntoRange); a model whose coordinates cannot be is
// refused: false, and nothing else is done.
bool CleanUpImportedModel(PMdoc& doc, int kind);
