#pragma once
// The update check as the application runs it: the silent check and the menu's check fetch on
// a worker thread and answer on the user-interface thread; the first start's interactive check
// waits for its answer (the start-up asks what came of it).

// Silent: starts the check and returns true at once. Interactive: waits, then returns whether a
// reply was read.
bool AppCheckForUpdate(bool interactive);
// The menu's check: starts it and returns at once.
void StartInteractiveUpdateCheck();
