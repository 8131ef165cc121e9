/*
 * Holds the command, menu, accelerator and tool-bar tables as constant arrays filled from included
 * resource lists, hands them out as spans, and derives display texts from them. FindCommand
 * settles an id held by several maps by the route order; MenuLabel checks a menu item's shortcut
 * against the accelerator rows; the status text, tool tip and title read the string-table entry
 * split at its first line feed.
 */
#include "app/CommandTable.h"

#include <iterator>

#include "platform/StringTable.h"

namespace {

const CommandDef kCommands[] = {
#include "res/CommandTable.inc"
};

const MenuEntry kMenu[] = {
#include "res/MainMenu.inc"
};

const AccelEntry kAccels[] = {
#include "res/Accelerators.inc"
};

const ToolbarEntry kToolbar[] = {
#include "res/MainToolbar.inc"
};

// The order in which the route meets the maps.
int RouteRank(CmdOwner owner) {
  switch (owner) {
    case CmdOwner::View2D: return 0;
    case CmdOwner::Document: return 1;
    case CmdOwner::Frame: return 2;
    case CmdOwner::Application: return 3;
  }
  // An owner outside the enum ranks after all four maps.
  return 4;
}

const AccelEntry* FindAccel(unsigned id) {
  // Only the first accelerator row for the id is found, so MenuLabel never consults later rows for
  // the same command.
  for (const AccelEntry& a : kAccels)
    if (a.id == id) return &a;
  return nullptr;
}

}  // namespace

std::span<const CommandDef> CommandTable() { return kCommands; }
std::span<const MenuEntry> MainMenu() { return kMenu; }
std::span<const AccelEntry> Accelerators() { return kAccels; }
std::span<const ToolbarEntry> MainToolbar() { return kToolbar; }

const CommandDef* FindCommand(unsigned id) {
  const CommandDef* best = nullptr;
  for (const CommandDef& c : kCommands) {
    if (c.id != id) continue;
    // The strict comparison keeps the earliest row among equal ranks; e.g. Open in the Document
    // map (rank 1) and the Application map (rank 3) gives the Document row.
    if (!best || RouteRank(c.owner) < RouteRank(best->owner)) best = &c;
  }
  return best;
}

const CommandDef* FindCommand(unsigned id, CmdOwner owner) {
  for (const CommandDef& c : kCommands)
    if (c.id == id && c.owner == owner) return &c;
  return nullptr;
}

std::wstring MenuText(const MenuEntry& item) {
  // An item's own text wins; pop-ups and separators without one give empty text, and items fall
  // back to the command's menu text.
  if (item.text) return item.text;
  if (item.kind != MenuKind::Item) return {};
  const CommandDef* c = FindCommand(item.id);
  return c && c->menuText ? std::wstring(c->menuText) : std::wstring();
}

std::wstring AccelText(const AccelEntry& accel) {
  std::wstring s;
  // Ctrl is always written before Shift, matching the form the menu texts use after their tab.
  if (accel.modifiers & kAccelCtrl) s += L"Ctrl+";
  if (accel.modifiers & kAccelShift) s += L"Shift+";
  if (accel.key == kKeyF1)
    s += L"F1";
  else
    s += static_cast<wchar_t>(accel.key);
  return s;
}

std::wstring MenuLabel(const MenuEntry& item) {
  std::wstring text = MenuText(item);
  std::size_t tab = text.find(L'\t');
  if (tab == std::wstring::npos) return text;
  std::wstring shortcut = text.substr(tab + 1);
  const AccelEntry* accel = FindAccel(item.id);
  // E.g. "...\tCtrl+O" stays as it is when the first accelerator row for the item sends Ctrl+O;
  // otherwise the tab becomes four spaces.
  if (accel && AccelText(*accel) == shortcut) return text;
  // The text names a key that the accelerator table does not send: show it, but not as a key.
  return text.substr(0, tab) + L"    " + shortcut;
}

std::wstring CommandStatusText(unsigned id) {
  std::wstring s = LoadResString(id);
  std::size_t nl = s.find(L'\n');
  // Without a line feed the whole entry is the status text and the tool tip is empty.
  return nl == std::wstring::npos ? s : s.substr(0, nl);
}

std::wstring CommandTooltip(unsigned id) {
  std::wstring s = LoadResString(id);
  std::size_t nl = s.find(L'\n');
  return nl == std::wstring::npos ? std::wstring() : s.substr(nl + 1);
}

std::wstring CommandTitle(unsigned id) {
  std::wstring text;
  for (const MenuEntry& m : kMenu)
    if (m.kind == MenuKind::Item && m.id == id) {
      text = MenuText(m);
      break;
    }
  // Falls back to the command's menu text when no menu item gives one, then to the status text.
  if (text.empty())
    if (const CommandDef* c = FindCommand(id); c && c->menuText) text = c->menuText;
  if (text.empty()) return CommandStatusText(id);
  if (const std::size_t tab = text.find(L'\t'); tab != std::wstring::npos) text.erase(tab);
  // "(&O)" goes whole; any other '&' only marks the next letter.
  for (std::size_t at = text.find(L"(&"); at != std::wstring::npos; at = text.find(L"(&", at))
    if (at + 3 < text.size() && text[at + 3] == L')')
      text.erase(at, 4);
    else
      ++at;
  std::erase(text, L'&');
  while (text.ends_with(L".") || text.ends_with(L"\u2026")) text.pop_back();
  while (!text.empty() && text.back() == L' ') text.pop_back();
  return text;
}

int NormalizeToolbarSize(int& toolbarSize) {
  // Only 40 survives; 0, 24 or any other value is rewritten to 20 in the caller's variable.
  if (toolbarSize != 40) toolbarSize = 20;
  return toolbarSize;
}
