/*
 * Asks the four route targets in the order view, document, frame, application for the first that
 * handles an id; State and Execute both build on that lookup.
 */
#include "app/CommandDispatcher.h"

void CommandTarget::Run(unsigned id) const {
  auto it = handlers_.find(id);
  // An id connected to an empty handler does nothing.
  if (it != handlers_.end() && it->second) it->second();
}

void CommandDispatcher::SetRoute(CommandTarget* view, CommandTarget* document, CommandTarget* frame,
                                 CommandTarget* app) {
  view_ = view;
  document_ = document;
  frame_ = frame;
  app_ = app;
}

const CommandTarget* CommandDispatcher::Receiver(unsigned id) const {
  for (const CommandTarget* t : {view_, document_, frame_, app_})
    if (t && t->Handles(id)) return t;
  return nullptr;
}

CommandUiState CommandDispatcher::State(unsigned id, const RuleInputs& in) const {
  CommandUiState s;
  const CommandTarget* target = Receiver(id);
  if (!target || blocked_) {
    // A command that cannot run now still shows its check mark (grey): the check rule holds
    // whether or not anything handles the command.
    if (const CommandDef* def = FindCommand(id)) {
      s = RuleState(*def, in);
      s.enabled = false;
    }
    return s;
  }
  // The rule is read from the receiver's own row, since one id may sit in two maps; a receiver
  // with no row is enabled and unchecked.
  const CommandDef* def = FindCommand(id, target->owner());
  if (!def) {
    s.enabled = true;
    return s;
  }
  return RuleState(*def, in);
}

bool CommandDispatcher::Execute(unsigned id, const RuleInputs& in) {
  const CommandTarget* target = Receiver(id);
  // State is evaluated again here, so a blocked dispatcher or a failing enable rule refuses the
  // command.
  if (!target || !State(id, in).enabled) return false;
  target->Run(id);
  return true;
}
