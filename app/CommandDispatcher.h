#pragma once
// Routes a command to the first of the active view, the document, the main frame and the
// application whose map has a handler connected for it, and runs it only while the command's
// enable rule holds, whether it came from the menu, a key or a tool-bar button. A command with
// no connected handler is disabled.

#include <functional>
#include <map>

#include "app/CommandRules.h"
#include "app/CommandTable.h"

using CommandHandler = std::function<void()>;

// One message map of the route.
class CommandTarget {
 public:
  explicit CommandTarget(CmdOwner owner) : owner_(owner) {}
  CmdOwner owner() const { return owner_; }
  void Connect(unsigned id, CommandHandler handler) { handlers_[id] = std::move(handler); }
  void Disconnect(unsigned id) { handlers_.erase(id); }
  bool Handles(unsigned id) const { return handlers_.count(id) != 0; }
  void Run(unsigned id) const;

 private:
  CmdOwner owner_;
  std::map<unsigned, CommandHandler> handlers_;
};

class CommandDispatcher {
 public:
  // The route; any target may be null. The view is the active view.
  void SetRoute(CommandTarget* view, CommandTarget* document, CommandTarget* frame, CommandTarget* app);
  void SetActiveView(CommandTarget* view) { view_ = view; }

  // The target that receives `id`, or null when none has a handler for it.
  const CommandTarget* Receiver(unsigned id) const;
  // Enabled, checked and text as the receiving map's update rule gives them.
  CommandUiState State(unsigned id, const RuleInputs& in) const;
  // Runs `id` when it has a receiver and is enabled; true when it ran.
  bool Execute(unsigned id, const RuleInputs& in);

  // While blocked (a progress window is up) no command runs and every command shows disabled.
  void SetBlocked(bool blocked) { blocked_ = blocked; }
  bool blocked() const { return blocked_; }

 private:
  CommandTarget* view_ = nullptr;
  CommandTarget* document_ = nullptr;
  CommandTarget* frame_ = nullptr;
  CommandTarget* app_ = nullptr;
  bool blocked_ = false;
};
