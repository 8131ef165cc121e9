#pragma once
// The pattern written to image files: one bitmap per page, the whole pattern in one bitmap or
// in tiles of at most 5000 pixels, and the bitmap for texture editing, which also gives every
// face its pattern position as texture coordinates and leaves one plain material. Each asks
// for the pixel size and the file first; nothing is written or changed after a Cancel.

#include <functional>
#include <string>

#include "app/PatternClipboard.h"

class CMainFrame;
class CModelviewerDoc;
class CommandTarget;
class PMdoc;

struct BitmapExportHooks {
  // The document; g_pmdoc when empty.
  std::function<PMdoc*()> document;
  // Replaces the size dialog (tests); the dialog when empty.
  AskBitmapSizeHook askSize;
  // The save dialog's image types; BuildImageSaveFilter() when empty.
  std::function<std::wstring()> imageFilter;
  // Hides the texture-settings window; nothing when empty.
  std::function<void()> hideTextureSettings;
  // Redraws the views with a hint; nothing when empty.
  std::function<void(int hint)> updateAllViews;
  // Marks the document modified; nothing when empty.
  std::function<void()> setModified;
};

// Connects the texture bitmap (32896) and the whole-pattern (32824) and per-page (32893)
// bitmap exports to the frame's map.
void ConnectBitmapExportCommands(CommandTarget& frame, BitmapExportHooks hooks = {});
// The hooks of the main frame: its document's views, modified flag and texture window.
BitmapExportHooks FrameBitmapExportHooks(CMainFrame& frame, CModelviewerDoc& doc);

// The image handlers the save formats need; done once at start-up.
void RegisterImageSaveHandlers();
// The save dialog's filter of every registered image handler whose format the image saver
// writes, in the order the handlers are registered.
std::wstring BuildImageSaveFilter();

// The size question for one page (its printable area): true with the accepted size.
bool AskPageBitmapSize(PMdoc& doc, int& width, int& height, int maximum, const AskBitmapSizeHook& ask);

// Each returns at once without a document or without a pattern.
// One file per listed page, named with "_%03d"; asks before replacing the first page's file;
// the first failure is said and ends the export.
void ExportPageBMPs(PMdoc* doc, const BitmapExportHooks& hooks);
// The whole pattern with borders bx, by in tiles of at most 5000 pixels, named "_(%02d_%02d)"
// by column and row (no suffix for a single tile); the first failure is said and ends it.
void ExportSingleBMP(PMdoc* doc, int bx, int by, const BitmapExportHooks& hooks);
// Kind 0: ExportSingleBMP with borders 5, 5; kind 1: ExportPageBMPs; other kinds nothing.
void ExportPatternBitmaps(PMdoc* doc, int kind, const BitmapExportHooks& hooks);
// The bitmap for texture editing. Asks the confirmation, the size and the file; then gives
// every face its pattern position as texture coordinates, leaves one new plain material,
// renders and writes the file. Only when the file was written are the undo lists restarted
// and the change kept; on Cancel or failure the model, its materials and the undo lists stay
// exactly as they were.
void OnExportTextureBmp(PMdoc* doc, const BitmapExportHooks& hooks);
