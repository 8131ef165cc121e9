/*
 * The EPS, SVG and OBJ export commands. Each handler follows the same steps: return if there is no
 * sheet, ask for a save path named after the document, refuse a path with the wrong extension,
 * write under a wait cursor, and report a non-zero result as a failure. Only EPS asks for options.
 * They are loaded from the globals and stored back only when confirmed. ConnectExportCommands
 * resolves the document each time a command runs.
 */
#include "app/ExportCommands.h"

#include <cwctype>
#include <string>

#include "app/CExportEPSDialog.h"
#include "app/CMainFrame.h"
#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "app/OutputCommands.h"
#include "core/CMyFilePath.h"
#include "core/PMdoc.h"
#include "output/ExportEPSOptions.h"
#include "output/ExporterEPS.h"
#include "output/ExporterOBJ.h"
#include "output/ExporterSVG.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"

namespace {

// The export command ids and the ids of the three strings used below.
enum : unsigned {
  ID_EXPORT_EPS = 32894,
  ID_EXPORT_OBJ = 32913,
  ID_EXPORT_SVG = 32957,
  IDS_WRONG_EXTENSION = 189,
  IDS_EXPORT_FAILED = 204,
  IDS_FILE = 299,
};

// The save dialog for `kind` ("EPS ") and `pattern` ("(*.eps)|*.eps||"); empty when cancelled.
std::wstring ChooseSavePath(const PMdoc& doc, unsigned command, const std::wstring& kind, const std::wstring& pattern,
                            const std::wstring& extension) {
  FileChooserRequest request;
  request.save = true;
  request.title = CommandTitle(command);
  // Example: "EPS " + the resource string + "(*.eps)|*.eps||" gives the single filter of the save
  // dialog.
  request.filter = kind + LoadResString(IDS_FILE) + pattern;
  request.defaultExtension = extension;
  // The suggested name is the document's file name without its extension.
  request.defaultName = CMyFilePath::GetNameWithoutExtension(doc.path);
  return Ui().ChooseFile(request);
}

bool SameWithoutCase(const std::wstring& a, const std::wstring& b) {
  // Strings of different lengths are never equal. Otherwise each character is compared after
  // towlower.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// True when the chosen path ends with `dotted` (".eps"), in any letter case; otherwise the
// user is told and the command ends.
bool HasExtension(const std::wstring& path, const std::wstring& dotted) {
  // Compares the whole extension, so "a.EPS" passes and "a.epsx" fails. A failed check shows the
  // wrong-extension message and nothing is written.
  if (SameWithoutCase(CMyFilePath::GetExtension(path), dotted)) return true;
  ShowMessage(IDS_WRONG_EXTENSION);
  return false;
}

void ReportResult(int result) {
  // Zero means the file was written. Any other value shows the single failure message.
  if (result != 0) ShowMessage(IDS_EXPORT_FAILED);
}

}  // namespace

void OnExportEps(PMdoc* doc, const std::function<bool(ExportEPSOptions&)>& askOptions) {
  if (!doc || !doc->sheet) return;
  const std::wstring path = ChooseSavePath(*doc, ID_EXPORT_EPS, L"EPS ", L"(*.eps)|*.eps||", L"eps");
  if (path.empty() || !HasExtension(path, L".eps")) return;
  ExportEPSOptions options = ExportEPSOptions::FromGlobals();
  // With no hook the wx dialog is used. Cancel ends the command before anything is stored or
  // written.
  if (!(askOptions ? askOptions(options) : AskExportEPSOptions(options))) return;
  // The confirmed options become the next export's defaults before the write starts, so they are
  // kept even if the write fails.
  options.StoreToGlobals();
  WaitCursor wait;
  ExporterEPS exporter(path, doc->sheet, doc);
  ReportResult(exporter.Write());
}

void OnExportSvg(PMdoc* doc) {
  if (!doc || !doc->sheet) return;
  const std::wstring path = ChooseSavePath(*doc, ID_EXPORT_SVG, L"SVG ", L"(*.svg)|*.svg||", L"svg");
  if (path.empty() || !HasExtension(path, L".svg")) return;
  WaitCursor wait;
  ReportResult(ExportSVG(path, doc));
}

void OnExportObj(PMdoc* doc, const std::function<void()>& hideTextureSettings) {
  if (!doc || !doc->sheet) return;
  // Hidden before the file chooser opens, whatever the user does next.
  if (hideTextureSettings) hideTextureSettings();
  const std::wstring path = ChooseSavePath(*doc, ID_EXPORT_OBJ, L"Wavefront OBJ ", L"(*.obj)|*.obj||", L"obj");
  if (path.empty() || !HasExtension(path, L".obj")) return;
  WaitCursor wait;
  ReportResult(ExportOBJ(path, doc));
}

void ConnectExportCommands(CommandTarget& frame, ExportCommandHooks hooks) {
  // Without a document hook, the global document is read at each call rather than once when
  // connecting.
  auto document = [get = hooks.document] { return get ? get() : g_pmdoc; };
  frame.Connect(ID_EXPORT_EPS, [document, ask = hooks.askEpsOptions] { OnExportEps(document(), ask); });
  frame.Connect(ID_EXPORT_SVG, [document] { OnExportSvg(document()); });
  frame.Connect(ID_EXPORT_OBJ,
                [document, hide = hooks.hideTextureSettings] { OnExportObj(document(), hide); });
}

ExportCommandHooks FrameExportHooks(CMainFrame& frame) {
  ExportCommandHooks hooks;
  // Leaves `document` and `askEpsOptions` empty, so the global document and the wx EPS dialog are
  // used.
  hooks.hideTextureSettings = [&frame] { HideTextureSettingsOf(frame); };
  return hooks;
}
