#pragma once
// The settings store: the user's options between runs. Every option is one process-wide
// global named like its value in the settings file; every part of the program reads and writes
// the globals directly. The store reads them all before the main window exists
// (LoadSettings) and writes them when the main window closes (SaveSettings); nothing is
// written while the program runs.
//
// The file is a wxFileConfig file, SettingsFilePath(), with the groups "MySettings" (three
// folder and path strings) and "MyOptions" (all options). The same file holds the profile
// sections of the user interface: "Window", "Settings" (the progress window's "X" and "Y"),
// "Recent File List" and "ControlBars". Values keep their declared type (bool 0/1, integers,
// doubles in the C locale, text); a missing, unreadable or out-of-range value keeps its default.
// The table of options with their defaults and checks is core/SettingsTable.inc.

#include <functional>
#include <memory>
#include <string>

#include "core/ColorTable.h"

class wxConfigBase;
class wxFileConfig;

// --- "MySettings": folders and paths. LoadSettings first sets them to their defaults in the
// program's folder ("sample_data/" twice, "../viewer/tavelund_viewer4").
extern std::wstring sLastDataOpenedDir;     // start folder of the open dialogs
extern std::wstring sLastTextureOpenedDir;  // start folder of the texture and picture dialogs
extern std::wstring sViewerPath;            // the companion viewer program

// --- "MyOptions": main window and application.
extern int iToolbarSize;                        // 20; 40 = large buttons
extern bool bFirstLaunch;                       // true; saved as false
extern bool bCheckNewVersionAtStart;            // false
extern int iLengthUnitID;                       // -1 not chosen, 0 mm, 1 inch
extern bool bDispFirstFaceNumCheckAlartDialog;  // true
extern bool bSoftwareRendering;                 // true; the loaded value rules the whole run
extern bool bSoundForPick;                      // false
extern bool bSlideColorToWhite;                 // true
extern double dDefaultScaleBeforeUnfold;        // 1.0; read at start, never saved

// --- 3D and 2D views.
extern bool bUseEdgeColor;                  // true
extern bool bZoomWheelInvert;               // false
extern bool bTextureSmooth;                 // true
extern bool bUseAnimationForFaceCheck;      // true
extern int iFaceCheckAnimationSpeedIndex;   // 1
extern int iPartsSeparateIndex;             // 3 (0..9)
extern int iModelViewParsSlide;             // 25 (0..100)
extern bool bShowAssembledSizeOnScreen;     // true
extern bool bSnapToGrid;                    // false
extern double dGridSizeMM;                  // 5.0
extern bool bUseOpenGLToDrawEdgeID;         // false
extern bool bDispPartsName;                 // false
extern bool bApplyTransparencyToEdgeDraw;   // false

// --- Pattern defaults.
extern int iMaxFlapBaseAngle;                                  // 45 degrees
extern bool bFlapAlternate;                                    // false
extern int iEdgeIDfontSizePoint;                               // 5 points
extern bool bInvertEdgeID;                                     // false
extern double iVirtualFlapHeightMM;                            // 1.0 mm (a double despite its name)
extern bool bPaintFlapWithNeighboringFaceInsteadOfOffsetFill;  // false

// --- Printing and page output.
extern bool bNoPrintBrankPage;               // true
extern bool bLineAlpha;                      // true
extern double dLineAlphaValue;               // 0.5 (0..1)
extern bool bPrintPageNumber;                // true
extern bool bPrintTombo;                     // false
extern int iResolutionID;                    // 1 (0..3)
extern int iLineWidthID;                     // 2 (0..9)
extern bool bUseMIPMAPforPrint;              // true
extern bool bConnectOutlineEdgesWhenOutput;  // true

// --- Cutter.
extern int cutTomboType;                 // 1 (0 off, 1, 2)
extern double CutTomboSizeMM;            // 20.0
extern double CutTomboLeftMM;            // 15.9
extern double CutTomboRightMM;           // 15.9
extern double CutTomboTopMM;             // 15.9
extern double CutTomboButtomMM;          // 15.9
extern bool bFirstCut;                   // true
extern bool bCutCutline_zenta;           // true
extern bool bCutMountainLine_zenta;      // true
extern bool bCutValleyLine_zenta;        // true
extern bool bSolidCutForFoldline_zenta;  // false

// --- The last confirmed text element.
extern bool bLoadLastTextInfo;          // false; saved only as true, with the four below
extern int iLastTextLineSpaceMM;        // 2
extern int iLastTextFontSize;           // 36
extern std::wstring sLastTextFontName;  // empty
extern COLORREF sLastTextFontColor;     // 0 (an integer colour despite its name)

// --- Colours. The display colours are g_colorTable (core/ColorTable.h), saved as "color_0"
// to "color_10" and read back for 1 to 10 only. The custom colours of the colour dialogs are
// saved as "iCustomColors0".."iCustomColors15" and never read: every run starts white.
constexpr int kCustomColorCount = 16;
extern COLORREF iCustomColors[kCustomColorCount];  // white
extern int iCustomColorIndex;                      // 0; next slot of the recent-colour ring

// --- Flags of the store (false at start).
extern bool g_settingsReset;              // the options were reset: the save writes no options
extern bool g_resetToolbarLayout;         // the save deletes the saved tool-bar layout
extern bool g_lastTextUsed;               // a text element was confirmed: the save stores it
extern bool g_softwareRenderingNextStart; // the rendering mode for the next start
// True at start; the load clears it when iToolbarSize cannot be read, and the main frame then
// does not restore the saved tool-bar layout.
extern bool g_restoreToolbarLayout;

// Display switches of both views that the load copies into the drawing-settings dialog.
extern int g_faceDisplayMode;  // 0 colour and texture, 1 white, 2 pseudo-shading
extern bool g_lighting;        // 3D lighting on (true at start)

// The data of the 3D drawing-settings dialog as the load seeds it; the dialog reads it when it
// is created. `seeded` stays false when the options could not be read.
struct RenderSettingSeeds {
  bool seeded = false;
  int faceMode = 0;     // g_faceDisplayMode
  int edgeMode = 0;     // 0 edges in line-type colours, 1 black
  int lighting = 0;     // 0 on, 1 off
  int separation = 1;   // iPartsSeparateIndex
  int fieldOfView = 25; // iModelViewParsSlide
};
extern RenderSettingSeeds g_renderSettingSeeds;

// The three options that the current document holds: its default flap width, its bCullEdge
// and its iAngleEps, saved as "dDefaultFlapHeightMM", "bOmitFlatEdge" and "iFlatEdgeAngle".
struct DocumentHeldSettings {
  double defaultFlapHeightMM = 3.0;
  bool omitFlatEdge = true;
  int flatEdgeAngle = 175;
};
// Connects the store to the current document: `read` gives the current document's values (the
// save uses it), `write` stores values into it (the load uses it). Until a link is installed
// the load keeps what it read in a pending copy, which installing the link writes through at
// once; the save without a link writes that copy. Empty functions remove the link.
void SetDocumentSettingsLink(std::function<DocumentHeldSettings()> read,
                             std::function<void(const DocumentHeldSettings&)> write);

// Every option, colour, custom colour, flag and seed back to its value before a load; the
// three folder strings become empty. The document link stays.
void SetSettingsToDefaults();

// $XDG_CONFIG_HOME/kelvoria/<application title>.ini, or ~/.config/kelvoria/... when
// XDG_CONFIG_HOME is not set to an absolute path.
std::wstring SettingsFilePath();
// The settings file (SettingsFilePath(), or `path`) read into a config; empty when the file
// does not exist. Its Flush (and its destruction with unsaved changes) replaces the file
// atomically and creates the folder when needed; a failed flush returns false and leaves the
// old file whole. A file that exists but cannot be read is never overwritten, and its Flush
// fails even with nothing to write, so a caller learns that the store is not writable. Callers include
// <wx/fileconf.h> to hold the result.
std::unique_ptr<wxFileConfig> OpenSettingsFile();
std::unique_ptr<wxFileConfig> OpenSettingsFile(const std::wstring& path);

// Reads every option from `config` in the store's order (see Settings.cpp); values that are
// missing or do not pass their checks keep their defaults. Seeds g_renderSettingSeeds.
void LoadSettings(wxConfigBase& config);
// Writes the options that the store saves, then flushes `config`. False when the flush failed
// (the old file is then untouched).
bool SaveSettings(wxConfigBase& config);
// The same on the application's config (wxConfigBase::Get(false)) when one is installed, else
// on the settings file opened for the call. SaveSettings() tells the user when it fails.
void LoadSettings();
bool SaveSettings();
