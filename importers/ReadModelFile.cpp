#include "importers/ReadModelFile.h"

#include <sys/stat.h>

#include <cwctype>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "core/CMyFilePath.h"
#include "core/ColorTable.h"
#include "core/PMdoc.h"
#include "core/PostLoad.h"
#include "core/mesh/EdgeWelding.h"
#include "core/material/TextureLoadScope.h"
#include "core/mesh/PMmodel.h"
#include "importers/Loader3DS.h"
#include "importers/Loader6KS.h"
#include "importers/LoaderDAE.h"
#include "importers/LoaderDXF.h"
#include "importers/LoaderKML.h"
#include "importers/LoaderMQO.h"
#include "importers/LoaderMQOZ.h"
#include "importers/LoaderOBJ.h"
#include "importers/LoaderLWO.h"
#include "importers/LoaderSTL.h"
#include "platform/ConsoleLine.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"

namespace {

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// The model file's path anchored in the working folder when it is relative. The loaders join
// what the file names (libraries, textures, linked models) to the model's folder, and a library
// passes on names already joined to its own: a relative folder would be joined twice.
std::wstring AnchoredModelPath(const std::wstring& path) {
  if (path.empty() || CMyFilePath::IsAbsolutePath(path)) return path;
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return path;
  std::wstring folder = Utf8ToWide(cwd.string());
  // A working folder whose name is not text stays implied: the path opens from it as it is.
  if (WideToUtf8(folder) != cwd.string()) return path;
  if (folder.empty() || folder.back() != L'/') folder += L'/';
  return folder + path;
}

}  // namespace

const std::vector<ImportFormat>& ImportFormatTable() {
  static const std::vector<ImportFormat> table = {
      {L".dxf", ImportDXF, kImportKindOther, false},
      {L".mqo", ImportMQO, kImportKindMQO, false},
      {L".mqoz", ImportMQOZ, kImportKindMQO, false},
      {L".obj", ImportOBJ, kImportKindOther, false},
      {L".3ds", Import3DS, kImportKindOther, false},
      {L".lwo", ImportLWO, kImportKindOther, false},
      {L".stl", ImportSTL, kImportKindOther, false},
      {L".kmz", ImportKMZ, kImportKindKML, true},
      {L".kml", ImportKML, kImportKindKML, true},
      {L".dae", ImportDAE, kImportKindKML, true},
      {L".6ks", Import6KS, kImportKind6KS, false},
      {L".6kt", Import6KS, kImportKind6KS, false},
  };
  return table;
}

const ImportFormat* FindImportFormat(const std::wstring& path) {
  const std::wstring ext = Lower(CMyFilePath::GetExtension(path));
  for (const ImportFormat& f : ImportFormatTable()) {
    if (ext == f.extension) return &f;
  }
  return nullptr;
}

bool CleanUpImportedModel(PMdoc& doc, int kind) {
  if (!BringImportedNumbersIntoRange(doc)) return false;
  CleanUpModel(doc, false);
  if (kind == kImportKind6KS) ApplyRokinfoList(doc.model);
  MakeNamesUnique(doc);
  // Every kind's open edges are welded, the kinds that weld in their clean-up (KML/KMZ/COLLADA)
  // under the wait cursor, on the model just read (never on the document it is about to
  // replace). The weld pairs the mirror edges as its last step, which is the pairing the kinds
  // 2, 3 and 4 end with: a pairing before it (kinds 2 and 3) is replaced by it and one after it
  // (kind 4) would find the same pairs again, so neither is run.
  std::optional<WaitCursor> wait;
  if (kind == kImportKindKML) wait.emplace();
  JoinIsolatedEdges(doc.model, false);
  return true;
}

std::wstring AllFacesDroppedMessage(std::uint64_t faces) {
  return LoadResString(113) + L"\n" + L"読み込んだ " + std::to_wstring(faces) +
         L" 個の面がすべて、面積がないか角が近すぎて重なっているため、データ整理で取り除かれました";
}

std::wstring ImportRefusalMessage(ImportCount c, std::uint64_t size, std::uint64_t inputBytes) {
  return LoadResString(113) + L"\n" + ImportBudgetRefusalLine(c, size, inputBytes);
}

namespace {

// The refusal of an import of `path` whose budget ran out of `ran`: written on the console line,
// and the message for the user.
std::wstring RefuseImport(const ImportBudget& budget, ImportCount ran, const std::wstring& path) {
  ConsoleLine("%s: %s\n", budget.ConsoleText(ran).c_str(), WideToUtf8(path).c_str());
  return LoadResString(113) + L"\n" + budget.RefusalLine(ran);
}

}  // namespace

int RunImportLoader(ModelLoaderEntry loader, const std::wstring& path, PMdoc* doc, bool waitCursor, std::wstring& message,
                    std::optional<ImportCount>* exhausted) {
  std::optional<ImportBudget> own;
  ImportBudget* budget = CurrentImportBudget();
  if (!budget) budget = &own.emplace();
  ImportBudgetScope scope(*budget);
  // The file imported is the first of the model files the budget follows.
  struct stat st {};
  if (::stat(WideToUtf8(CMyFilePath::ToNativePath(path)).c_str(), &st) == 0 && S_ISREG(st.st_mode))
    budget->NoteInputFile(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                          static_cast<std::uint64_t>(st.st_size));
  // Each picture file the model names is decoded once, its pixels shared. The loader only reads
  // the pictures' headers, each charged to the budget with its kept pixels and the work of its
  // decoding; they are decoded after the loader, once every one of them has been charged, so
  // that pictures together past the budget refuse the import before any is decoded. A refused
  // picture says nothing of its own: the refusal of the whole import below names the count.
  TextureLoadScope textures(TextureLoadScope::Mode::Planned);
  textures.approve = [](const PicturePlan& plan) {
    return ApproveImportTexturePixels(static_cast<std::uint64_t>(plan.KeptPixels())) && TryChargeImportWork(plan.sourceBytes);
  };
  textures.refusalMessage.clear();
  int status = kImportFailed;
  try {
    if (waitCursor) {
      WaitCursor wait;
      status = loader(path, doc);
    } else {
      status = loader(path, doc);
    }
  } catch (const std::wstring& thrown) {
    message = thrown;
    status = -1;
  } catch (const ImportBudgetExceeded&) {
    // Seen below: the budget remembers what ran out.
  } catch (const std::bad_alloc&) {
    // A model too large for the memory left is a file that cannot be read, not a crash.
    status = kImportFailed;
  } catch (const std::length_error&) {
    status = kImportFailed;
  }
  if (status == kImportOk) {
    try {
      DecodePlannedTextureLoads();
    } catch (const std::bad_alloc&) {
      status = kImportFailed;
    }
  }
  // A loader (or the texture decoding) that met the refusal where it could not throw has
  // returned on its own; the import is refused all the same.
  if (const std::optional<ImportCount> ran = budget->exhausted()) {
    message = RefuseImport(*budget, *ran, path);
    if (exhausted) *exhausted = ran;
    return -1;
  }
  return status;
}

ModelReadResult ReadModelFile(const std::wstring& named) {
  const std::wstring path = AnchoredModelPath(named);
  ModelReadResult result;
  if (!CMyFilePath::FileExists(path)) {
    result.message = LoadResString(195);
    return result;
  }
  const ImportFormat* format = FindImportFormat(path);
  if (!format || !format->loader) {
    result.message = LoadResString(189);
    return result;
  }
  auto doc = std::make_unique<PMdoc>();
  doc->model = new PMmodel(doc.get());
  doc->importedModelPath = path;
  const COLORREF c = g_colorTable[kColorNoMaterialFace];
  doc->model->defaultMaterial.SetColor(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f);

  result.kind = format->kind;
  // One budget for the loader and for the clean-up, which works through the edge records a 6KS
  // file left: the caller's, or one of the road's sizes.
  std::optional<ImportBudget> own;
  ImportBudget* budget = CurrentImportBudget();
  if (!budget) budget = &own.emplace();
  ImportBudgetScope scope(*budget);
  result.status = RunImportLoader(format->loader, path, doc.get(), format->waitCursor, result.message, &result.exhausted);
  if (result.status < 0 || result.status == kImportReported) return result;
  if (result.status != kImportOk) {
    result.message = LoadResString(113);
    return result;
  }
  // The faces the file held: those read, and those the loader did not make because the clean-up
  // would have removed them.
  const std::uint64_t facesRead = static_cast<std::uint64_t>(doc->model->CountFaces(false)) + budget->facesNotMade();
  try {
    // Cleaning up and welding a large model takes seconds after the loader's progress ended.
    WaitCursor wait;
    if (!CleanUpImportedModel(*doc, format->kind)) {
      result.message = kMsgModelOutOfRange;
      return result;
    }
  } catch (const ImportBudgetExceeded& refused) {
    result.message = RefuseImport(*budget, refused.count, path);
    result.exhausted = refused.count;
    result.status = -1;
    return result;
  } catch (const std::bad_alloc&) {
    result.message = LoadResString(113);
    return result;
  } catch (const std::length_error&) {
    result.message = LoadResString(113);
    return result;
  }
  if (doc->model->CountFaces(false) == 0) {
    // Nothing survived the clean-up: say the model could not be read rather than letting the
    // replacement fail later for shapes that "differ too much", and why when faces were read.
    result.message = facesRead > 0 ? AllFacesDroppedMessage(facesRead) : LoadResString(113);
    return result;
  }
  result.doc = std::move(doc);
  return result;
}
