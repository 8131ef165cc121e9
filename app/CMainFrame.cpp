#include "app/CMainFrame.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/fontenum.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "app/BitmapExportCommands.h"
#include "app/CModelviewerApp.h"
#include "app/CModelviewerDoc.h"
#include "app/CProgressWnd.h"
#include "app/CSplashWnd.h"
#include "app/DisplayCommandsWx.h"
#include "app/InfoCommandsWx.h"
#include "app/ListPanels.h"
#include "app/EditCommandsWx.h"
#include "app/ExportCommands.h"
#include "app/OutputCommands.h"
#include "app/OutputJob.h"
#include "app/ResourceImages.h"
#include "app/StatusText.h"
#include "app/ToolPanels.h"
#include "core/FontNames.h"
#include "core/Settings.h"
#include "platform/EglContext.h"
#include "platform/FileNames.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"
#include "views/CModelviewerView.h"
#include "views/CTenkaizuView.h"
#include "views/DisplayState.h"

double g_splitterRatio = 0.5;

void AppendFontName(std::vector<std::wstring>& names, const std::wstring& face) {
  if (face.empty() || face[0] == L'@') return;
  if (std::find(names.begin(), names.end(), face) != names.end()) return;
  names.push_back(face);
}

namespace {
constexpr int kAssembledSizePaneWidth = 380;

// The desktop's list of dropped files, taken as bytes: the toolkit's own list of file names
// loses a name that is not UTF-8.
class DroppedFiles : public wxDropTarget {
 public:
  explicit DroppedFiles(CMainFrame& frame)
      : wxDropTarget(new wxCustomDataObject(wxDataFormat(wxS("text/uri-list")))), frame_(frame) {}
  wxDragResult OnData(wxCoord, wxCoord, wxDragResult result) override {
    if (!GetData()) return wxDragNone;
    const auto* data = static_cast<wxCustomDataObject*>(GetDataObject());
    const std::string_view list(static_cast<const char*>(data->GetData()), data->GetSize());
    // Opened once the desktop has had its answer: an open may show messages.
    frame_.CallAfter([frame = wxWeakRef<CMainFrame>(&frame_), copy = std::string(list)] {
      if (frame) frame->OpenDroppedFiles(copy);
    });
    return result;
  }

 private:
  CMainFrame& frame_;
};

// The toolkit takes ids below 0x7fff only, and command ids reach 57665: every command id of the
// table gets a window id of its own, in id order from kFirstWindowId.
constexpr int kFirstWindowId = 20000;
constexpr unsigned kRecentFileSlots = 10;
const std::vector<unsigned>& CommandIds() {
  static const std::vector<unsigned> ids = [] {
    std::vector<unsigned> v;
    for (const CommandDef& c : CommandTable()) v.push_back(c.id);
    for (unsigned i = 0; i < kRecentFileSlots; ++i) v.push_back(ID_FILE_MRU_FILE1 + i);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  }();
  return ids;
}
int WindowId(unsigned command) {
  const auto& ids = CommandIds();
  auto it = std::lower_bound(ids.begin(), ids.end(), command);
  return (it != ids.end() && *it == command) ? kFirstWindowId + static_cast<int>(it - ids.begin()) : wxID_NONE;
}
unsigned CommandOf(int windowId) {
  const auto& ids = CommandIds();
  const int i = windowId - kFirstWindowId;
  return (i >= 0 && i < static_cast<int>(ids.size())) ? ids[i] : 0;
}
int LastWindowId() { return kFirstWindowId + static_cast<int>(CommandIds().size()) - 1; }

// A long operation runs inside its progress window, or an output job draws from the document:
// the main window takes no command and no dropped file meanwhile.
bool LongWorkRunning() { return CProgressWnd::ModalCount() > 0 || OutputJob::Running(); }

int WxKey(const AccelEntry& a) { return a.key == kKeyF1 ? WXK_F1 : a.key; }
int WxAccelFlags(const AccelEntry& a) {
  int f = 0;
  if (a.modifiers & kAccelCtrl) f |= wxACCEL_CTRL;
  if (a.modifiers & kAccelShift) f |= wxACCEL_SHIFT;
  return f;
}
}  // namespace

CMainFrame::CMainFrame(CModelviewerDoc& doc, CommandDispatcher& dispatcher) : doc_(doc), dispatcher_(dispatcher) {
  g_patternTool = 6;
  ConnectExportCommands(commands_, FrameExportHooks(*this));
  // The tool panels are made when first shown; their commands and a new document show and hide them.
  toolPanels_ = std::make_unique<ToolPanels>(this, FrameToolPanelLinks(*this, doc_));
  toolPanels_->FollowDocument(doc_);
  EditCommandHooks editHooks = FrameEditHooks(*this, doc_);
  toolPanels_->AddEditHooks(editHooks);
  ConnectEditCommands(commands_, std::move(editHooks));
  ConnectPatternElementCommands(patternViewCommands_, FramePatternElementHooks(*this, doc_));
  ConnectOutputCommands(commands_, patternViewCommands_, FrameOutputHooks(*this, doc_));
  ConnectBitmapExportCommands(commands_, FrameBitmapExportHooks(*this, doc_));
  ConnectDisplayCommands(commands_, FrameDisplayHooks(*this, doc_, toolPanels_->WindowHooks()));
  toolPanels_->ConnectCommands(commands_);
  ConnectInfoCommands(commands_, FrameInfoHooks(*this, doc_));
}

CMainFrame::~CMainFrame() {
  doc_.DetachViews();
  dispatcher_.SetRoute(nullptr, nullptr, nullptr, nullptr);
}

bool CMainFrame::Create() {
  // 1. Every setting before any window exists, so the views see them from their first size;
  // the rendering mode chosen here rules the whole run.
  LoadSettings();
  if (bSoftwareRendering) SelectSoftwareRenderer();

  // 2. The window with its menu and client area.
  if (!wxFrame::Create(nullptr, wxID_ANY, wxString(LoadResString(AFX_IDS_APP_TITLE)), wxDefaultPosition,
                       wxSize(1024, 720)))
    return false;
  SetMenuBar(BuildMenuBar());
  std::vector<wxAcceleratorEntry> accels;
  for (const AccelEntry& a : Accelerators()) accels.emplace_back(WxAccelFlags(a), WxKey(a), WindowId(a.id));
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(accels.size()), accels.data()));
  if (!OnCreateClient()) return false;

  // 4-9. The tool bar; without it the frame is not made.
  if (!CreateMainToolbar()) return false;

  // 10. The status bar: the text pane and the assembled-size pane.
  wxStatusBar* status = CreateStatusBar(2);
  if (!status) return false;
  const int widths[2] = {-1, kAssembledSizePaneWidth};
  SetStatusWidths(2, widths);

  // 11. Dropped files are opened like recent files, by the bytes of their names.
  SetDropTarget(new DroppedFiles(*this));
  Bind(wxEVT_DROP_FILES, &CMainFrame::OnDropFiles, this);

  // 12. The saved rectangle.
  RestoreWindowRect();
  // The window is shown at its client size at once. Left to the toolkit, the showing waits for
  // the window manager to tell the frame's size, and the window is first laid out a few pixels
  // wide, narrower than the tool bar can be.
  SetClientSize(GetClientSize());

  Bind(wxEVT_MENU, &CMainFrame::OnCommand, this, kFirstWindowId, LastWindowId());
  Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this, kFirstWindowId, LastWindowId());
  Bind(wxEVT_SIZE, &CMainFrame::OnSizeEvent, this);
  Bind(wxEVT_MOVE, &CMainFrame::OnMoveEvent, this);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnCloseEvent, this);

  // 15. The splitter starts in the middle.
  g_splitterRatio = 0.5;
  ApplySplitterRatio();
  OnSetMessageString(AFX_IDS_IDLEMESSAGE);

  // 17. The installed font faces, once.
  for (const std::wstring& face : InstalledFontFaces()) AppendFontName(g_fontNames, face);

  // 19. The splash over the frame, shown once the frame is placed.
  CSplashWnd::ShowSplash(this);
  return true;
}

wxMenuBar* CMainFrame::BuildMenuBar() {
  auto* bar = new wxMenuBar;
  std::vector<wxMenu*> stack;
  std::vector<wxString> titles;
  for (const MenuEntry& m : MainMenu()) {
    switch (m.kind) {
      case MenuKind::Popup:
        stack.push_back(new wxMenu);
        titles.push_back(wxString(m.text));
        break;
      case MenuKind::End: {
        wxMenu* menu = stack.back();
        wxString title = titles.back();
        stack.pop_back();
        titles.pop_back();
        if (stack.empty())
          bar->Append(menu, title);
        else
          stack.back()->AppendSubMenu(menu, title);
        break;
      }
      case MenuKind::Separator:
        stack.back()->AppendSeparator();
        break;
      case MenuKind::Item: {
        const CommandDef* c = FindCommand(m.id);
        const bool checkable = c && c->check != CheckRule::None;
        stack.back()->Append(WindowId(m.id), wxString(MenuLabel(m)), wxString(CommandStatusText(m.id)),
                             checkable ? wxITEM_CHECK : wxITEM_NORMAL);
        break;
      }
    }
  }
  return bar;
}

bool CMainFrame::OnCreateClient() {
  splitter_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxSP_LIVE_UPDATE | wxSP_3DSASH | wxSP_NO_XP_THEME);
  splitter_->SetMinimumPaneSize(0);
  modelView_ = new CModelviewerView(
      splitter_, {}, [this](EglContext* c) { doc_.RegisterGLContexts(c, nullptr); });
  patternView_ = new CTenkaizuView(
      splitter_, [this] { return doc_.ShareContextFor2D(); },
      [this](EglContext* c) { doc_.RegisterGLContexts(nullptr, c); });
  doc_.AttachViews(modelView_, patternView_);
  toolPanels_->ConnectPatternView(patternView_->core());
  patternView_->SetDocumentLinks([this](int hint) { doc_.UpdateAllViews(hint); },
                                 [this] { doc_.SetModifiedFlag(true); });
  modelView_->SetUpdateAllViews([this](int hint) { doc_.UpdateAllViews(hint); });
  modelView_->SetPatternView(patternView_);
  if (!splitter_->SplitVertically(modelView_, patternView_)) return false;
  // The ratio is the user's: it changes only when the user drops the bar. The splitter moves
  // its bar by itself too (a pane that became too small while the window manager sized the
  // window); taking the ratio from such a move left the 3D pane at a fraction of the width on
  // every later start.
  splitter_->Bind(wxEVT_LEFT_UP, &CMainFrame::OnSplitterLeftUp, this);
  splitter_->Bind(wxEVT_SIZE, &CMainFrame::OnSplitterSize, this);
  // The window manager has placed and sized the window by the time it is first painted.
  patternView_->Bind(wxEVT_PAINT, &CMainFrame::OnFirstPaint, this);
  // The two panes stay: neither a double click nor a drag to the edge removes one.
  splitter_->Bind(wxEVT_SPLITTER_UNSPLIT, [](wxSplitterEvent& e) { e.Veto(); });
  splitter_->Bind(wxEVT_SPLITTER_DOUBLECLICKED, [](wxSplitterEvent& e) { e.Veto(); });
  // The bar dragged out of the left edge brings the 3D view back.
  for (const auto type : {wxEVT_SPLITTER_SASH_POS_CHANGING, wxEVT_SPLITTER_SASH_POS_CHANGED})
    splitter_->Bind(type, [this](wxSplitterEvent& e) {
      e.Skip();
      CallAfter([this] { ShowModelPaneByWidth(); });
    });
  // The 2D view takes Print and Print preview itself while it is the active view.
  modelView_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    dispatcher_.SetActiveView(nullptr);
    e.Skip();
  });
  patternView_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    dispatcher_.SetActiveView(&patternViewCommands_);
    e.Skip();
  });
  return true;
}

bool CMainFrame::CreateMainToolbar() {
  wxToolBar* tb = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL | wxTB_TOP | wxNO_BORDER);
  if (!tb) return false;
  const int s = NormalizeToolbarSize(iToolbarSize);
  tb->SetToolBitmapSize(wxSize(s, s));
  for (const ToolbarEntry& t : MainToolbar()) {
    if (!t.id) {
      tb->AddSeparator();
      continue;
    }
    // Commands with a check rule are toggle buttons, so that they can show their pressed state.
    const CommandDef* def = FindCommand(t.id);
    const wxItemKind kind = def && def->check != CheckRule::None ? wxITEM_CHECK : wxITEM_NORMAL;
    tb->AddTool(WindowId(t.id), wxString(CommandTooltip(t.id)), ToolbarImage(t.image, s),
                wxString(CommandTooltip(t.id)), kind);
    tb->SetToolLongHelp(WindowId(t.id), wxString(CommandStatusText(t.id)));
  }
  return tb->Realize();
}

wxRect FitWindowRect(long left, long top, long right, long bottom, const wxRect& workArea) {
  // Held well inside the int range first, so that no difference below overflows.
  static constexpr long kLimit = 1L << 24;
  auto held = [](long v) { return std::clamp(v, -kLimit, kLimit); };
  left = held(left), top = held(top), right = held(right), bottom = held(bottom);
  const long width = std::min(right - left, static_cast<long>(workArea.width));
  const long height = std::min(bottom - top, static_cast<long>(workArea.height));
  const long x = std::clamp(left, static_cast<long>(workArea.x), static_cast<long>(workArea.x) + workArea.width - width);
  const long y = std::clamp(top, static_cast<long>(workArea.y), static_cast<long>(workArea.y) + workArea.height - height);
  return wxRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height));
}

void CMainFrame::RestoreWindowRect() {
  wxConfigBase* config = wxConfigBase::Get(false);
  if (!config) return;
  long left = 0, top = 0, right = 0, bottom = 0;
  config->Read(wxS("/Window/left"), &left, 0);
  config->Read(wxS("/Window/top"), &top, 0);
  config->Read(wxS("/Window/right"), &right, 0);
  config->Read(wxS("/Window/bottom"), &bottom, 0);
  // An empty rectangle leaves the placement the system chose.
  if (right <= left || bottom <= top) return;
  // The display the rectangle's top-left corner lands on, else the first one.
  const long px = std::clamp(left, long(INT_MIN), long(INT_MAX)), py = std::clamp(top, long(INT_MIN), long(INT_MAX));
  int index = wxDisplay::GetFromPoint(wxPoint(static_cast<int>(px), static_cast<int>(py)));
  if (index == wxNOT_FOUND) index = 0;
  const wxRect area = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
  if (area.width <= 0 || area.height <= 0) return;
  savedRect_ = FitWindowRect(left, top, right, bottom, area);
  SetSize(savedRect_);
  normalRect_ = GetRect();
}

void CMainFrame::RememberNormalRect() {
  if (IsShown() && !IsMaximized() && !IsIconized()) normalRect_ = GetRect();
}

void CMainFrame::SaveWindowPlacement() {
  wxConfigBase* config = wxConfigBase::Get(false);
  if (!config) return;
  RememberNormalRect();
  wxRect r = normalRect_.IsEmpty() ? GetRect() : normalRect_;
  config->Write(wxS("/Window/left"), static_cast<long>(r.GetLeft()));
  config->Write(wxS("/Window/top"), static_cast<long>(r.GetTop()));
  config->Write(wxS("/Window/right"), static_cast<long>(r.GetLeft() + r.GetWidth()));
  config->Write(wxS("/Window/bottom"), static_cast<long>(r.GetTop() + r.GetHeight()));
  config->Write(wxS("/Window/show"), static_cast<long>(IsIconized() ? 2 : IsMaximized() ? 3 : 1));
}

void CMainFrame::ApplySplitterRatio() {
  if (!splitter_ || !splitter_->IsSplit()) return;
  const int cx = splitter_->GetClientSize().x;
  if (cx <= 0) return;
  int width = static_cast<int>(cx * g_splitterRatio);
  if (width <= 0) {
    // The splitter reads position 0 as "the middle"; a position counted back from the right
    // edge by the whole width is the left edge.
    splitter_->SetSashPosition(-splitter_->GetClientSize().x, true);
  } else {
    splitter_->SetSashPosition(width, true);
  }
  ShowModelPaneByWidth();
}

void CMainFrame::ShowModelPaneByWidth() {
  // A pane of no width still shows a strip of the 3D view's window beside the bar; the view is
  // hidden while its pane has no width, and comes back when the bar is moved out or the split
  // is asked for.
  if (!splitter_ || !modelView_) return;
  const bool wide = splitter_->IsSplit() && splitter_->GetSashPosition() > 0;
  if (modelView_->IsShown() != wide) modelView_->Show(wide);
}

void CMainFrame::OnSizeEvent(wxSizeEvent& event) {
  event.Skip();
  RememberNormalRect();
}

void CMainFrame::OnSplitterSize(wxSizeEvent& event) {
  event.Skip();
  // The bar goes where the ratio puts it before the splitter lays its panes out for the new
  // size (its own handling keeps the bar where it was): each pane is sized once, and each view
  // draws one frame for a resize instead of one for the bar's old place and one for the new.
  ApplySplitterRatio();
}

void CMainFrame::OnMoveEvent(wxMoveEvent& event) {
  event.Skip();
  RememberNormalRect();
}

void CMainFrame::OnSplitterLeftUp(wxMouseEvent& event) {
  event.Skip();
  // The splitter ends a drag of its bar in its own handling of this release; the ratio is read
  // once that is done.
  CallAfter([this] {
    const int width = splitter_ ? splitter_->GetClientSize().x : 0;
    if (width > 0 && modelView_) g_splitterRatio = static_cast<double>(modelView_->GetSize().x) / width;
  });
}

void CMainFrame::OnFirstPaint(wxPaintEvent& event) {
  event.Skip();
  if (placedAfterShow_) return;
  placedAfterShow_ = true;
  CallAfter([this] {
    const bool moved = !savedRect_.IsEmpty() && GetRect() != savedRect_ && !IsMaximized() && !IsFullScreen();
    const bool resized = moved && GetSize() != savedRect_.GetSize();
    if (moved) SetSize(savedRect_);
    ApplySplitterRatio();
    // From here on a resize keeps the pattern's zoom, as the user left it: after the picture
    // drawn at the size the window manager gives for the size asked just now, or, with none
    // asked, after the next picture, which the view asks for itself.
    if (patternView_) patternView_->EndFitOnEverySize(!resized);
    placed_ = true;
    // 19. The splash made with the frame, over the frame where it now stands.
    CSplashWnd::ShowOverParent();
  });
}

int CMainFrame::WindowIdOf(unsigned command) { return WindowId(command); }

bool CMainFrame::Busy() const { return starting_ || LongWorkRunning(); }

void CMainFrame::UpdateRecentFileMenu(const std::vector<std::wstring>& files) {
  wxMenuBar* bar = GetMenuBar();
  if (!bar) return;
  // Find where the list stands: the first entry (or the placeholder) of the File menu.
  wxMenu* menu = nullptr;
  wxMenuItem* first = bar->FindItem(WindowId(ID_FILE_MRU_FILE1), &menu);
  if (!first || !menu) return;
  size_t pos = 0;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item == first) break;
    ++pos;
  }
  for (unsigned i = 0; i < kRecentFileSlots; ++i)
    if (wxMenuItem* item = menu->FindChildItem(WindowId(ID_FILE_MRU_FILE1 + i))) menu->Destroy(item);
  if (files.empty()) {
    const CommandDef* placeholder = FindCommand(ID_FILE_MRU_FILE1);
    menu->Insert(pos, WindowId(ID_FILE_MRU_FILE1), wxString(placeholder ? placeholder->menuText : L""));
    return;
  }
  for (size_t i = 0; i < files.size() && i < kRecentFileSlots; ++i) {
    // An ampersand of the path is shown as one, not taken for the item's key.
    wxString file(FileNameForDisplay(files[i]));
    file.Replace(wxS("&"), wxS("&&"));
    menu->Insert(pos + i, WindowId(ID_FILE_MRU_FILE1 + static_cast<unsigned>(i)),
                 wxString::Format(wxS("&%zu %s"), (i + 1) % 10, file));
  }
}

void CMainFrame::OnSetMessageString(unsigned id, const std::wstring& text) {
  if (!GetStatusBar()) return;
  const StatusInputs in = CurrentStatusInputs();
  if (in.hasModel) SetStatusText(wxString(AssembledSizeText(in)), 1);
  if (id != AFX_IDS_IDLEMESSAGE) {
    SetStatusText(wxString(text), 0);
    return;
  }
  if (!in.hasModel) SetStatusText(wxString(), 1);
  SetStatusText(wxString(IdleStatusText(in)), 0);
}

void CMainFrame::DoGiveHelp(const wxString& text, bool show) {
  if (show && !text.empty())
    OnSetMessageString(0, text.ToStdWstring());
  else
    OnSetMessageString(AFX_IDS_IDLEMESSAGE);
}

void CMainFrame::OnCommand(wxCommandEvent& event) {
  // While a progress window is up or an output job runs the main window takes no command.
  if (Busy()) return;
  const unsigned id = CommandOf(event.GetId());
  if (!dispatcher_.Receiver(id)) {
    event.Skip();
    return;
  }
  dispatcher_.Execute(id, CurrentRuleInputs(IsPartsListShown()));
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& event) {
  const unsigned id = CommandOf(event.GetId());
  if (!id) {
    event.Skip();
    return;
  }
  if (!FindCommand(id)) {  // the recent-file entries after the first
    event.Enable(dispatcher_.Receiver(id) != nullptr && !Busy());
    return;
  }
  // While a progress window is up or an output job runs every command is grey, its check mark
  // kept.
  CommandUiState s = dispatcher_.State(id, CurrentRuleInputs(IsPartsListShown()));
  if (Busy()) s.enabled = false;
  event.Enable(s.enabled);
  const CommandDef* def = FindCommand(id);
  if (def->check != CheckRule::None) event.Check(s.checked);
  if (!s.text.empty()) event.SetText(wxString(s.text));
}

void CMainFrame::OpenDroppedFiles(std::string_view uriList) {
  std::vector<wxString> paths;
  std::size_t start = 0;
  while (start < uriList.size()) {
    std::size_t end = uriList.find('\n', start);
    if (end == std::string_view::npos) end = uriList.size();
    std::string_view line = uriList.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::wstring path = FileNameFromUri(line);
    if (path.empty()) {
      ShowMessage(UnusableFileNameMessage(FileNameForDisplay(FileNameToWide(line))), MB_OK);
      continue;
    }
    paths.emplace_back(path);
  }
  if (paths.empty()) return;
  // The event owns its list.
  auto* list = new wxString[paths.size()];
  std::copy(paths.begin(), paths.end(), list);
  wxDropFilesEvent drop(wxEVT_DROP_FILES, static_cast<int>(paths.size()), list);
  ProcessWindowEvent(drop);
}

void CMainFrame::OnDropFiles(wxDropFilesEvent& event) {
  // A document dropped meanwhile would replace the one the running job draws from.
  if (Busy()) return;
  for (int i = 0; i < event.GetNumberOfFiles(); ++i)
    if (auto* app = dynamic_cast<CModelviewerApp*>(wxTheApp)) app->OpenDocumentFile(event.GetFiles()[i].ToStdWstring());
}

void CMainFrame::OnCloseEvent(wxCloseEvent& event) {
  // An output job draws from the document: it is ended, and the window closes once the job has
  // returned.
  const bool force = !event.CanVeto();
  if (OutputJob::EndThenRun([frame = wxWeakRef<CMainFrame>(this), force] {
        if (frame) frame->Close(force);
      })) {
    if (event.CanVeto()) event.Veto();
    return;
  }
  // A long operation is still running inside its progress window.
  if (CProgressWnd::ModalCount() > 0 && event.CanVeto()) {
    event.Veto();
    return;
  }
  CSplashWnd::HideSplash();
  // After a reset of the settings nothing of the layout is kept.
  if (!g_settingsReset) SaveWindowPlacement();
  if (auto* app = dynamic_cast<CModelviewerApp*>(wxTheApp)) app->SaveRecentFileList();
  SaveSettings();
  Destroy();
}
