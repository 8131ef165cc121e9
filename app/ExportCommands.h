#pragma once
// The main frame's commands that write the pattern or the model to EPS, SVG and OBJ files:
// each asks for the file name, checks its extension, asks its options and calls the exporter,
// telling the user when the file could not be written.

#include <functional>

class CMainFrame;
class CommandTarget;
class PMdoc;
struct ExportEPSOptions;

struct ExportCommandHooks {
  // The document exported; g_pmdoc when empty.
  std::function<PMdoc*()> document;
  // The EPS options dialog: true on OK (options changed), false on Cancel. The wx dialog
  // when empty.
  std::function<bool(ExportEPSOptions&)> askEpsOptions;
  // Hides the texture-settings window before the OBJ export; nothing when empty.
  std::function<void()> hideTextureSettings;
};

// Connects the EPS (32894), SVG (32957) and OBJ (32913) commands to the frame's map.
void ConnectExportCommands(CommandTarget& frame, ExportCommandHooks hooks = {});
// The hooks of the main frame: the OBJ export hides the frame's texture-settings window.
ExportCommandHooks FrameExportHooks(CMainFrame& frame);

// The handlers. Each returns at once when the document has no pattern sheet.
void OnExportEps(PMdoc* doc, const std::function<bool(ExportEPSOptions&)>& askOptions);
void OnExportSvg(PMdoc* doc);
void OnExportObj(PMdoc* doc, const std::function<void()>& hideTextureSettings);
