#pragma once
// The document hub: the application's one document. It keeps the two views, tells them what
// changed (UpdateAllViews with a hint), pairs their OpenGL contexts, holds the document's own
// command map, and owns the roads by which a document file becomes the current document
// (OpenFile) or is added to it (AddTvdFile). The design data itself lives in g_pmdoc.
//
// Installing a document is one transaction (InstallDocument): the new document becomes
// g_pmdoc, then every release hook clears what still refers to the old one (timers, the fold
// animation, selections, view hover and pick state, panel items, thumbnails), and only then is
// the old document deleted. Views and panels register their hooks with AddReleaseHook. None of
// this needs a window: the roads run headless with a DocumentShell that records.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandDispatcher.h"

class DocumentShell;
class EglContext;
class CModelviewerView;
class CTenkaizuView;
class PMdoc;
class PMmodel;

class CModelviewerDoc {
 public:
  CModelviewerDoc();
  // Deletes the current PMdoc and clears g_pmdoc.
  ~CModelviewerDoc();
  CModelviewerDoc(const CModelviewerDoc&) = delete;
  CModelviewerDoc& operator=(const CModelviewerDoc&) = delete;

  void AttachViews(CModelviewerView* modelView, CTenkaizuView* patternView);
  void DetachViews();
  CModelviewerView* modelView() const { return modelView_; }
  CTenkaizuView* patternView() const { return patternView_; }

  // Every view's OnUpdate(hint), then every hint listener.
  void UpdateAllViews(int hint);
  // The same for a change that only the 2D view shows (a switch the 3D view never reads): the
  // 3D view is left out, as a sender is, and is not drawn again for nothing.
  void UpdatePatternViews(int hint);

  // Receivers of every hint besides the two views; returns a number for RemoveHintListener.
  int AddHintListener(std::function<void(int hint)> listener);
  void RemoveHintListener(int id);

  // Called while a document is being replaced, after `newDoc` became g_pmdoc and before
  // `oldDoc` is deleted: clear every pointer into `oldDoc`. Returns a number for
  // RemoveReleaseHook.
  int AddReleaseHook(std::function<void(PMdoc* oldDoc, PMdoc* newDoc)> hook);
  void RemoveReleaseHook(int id);
  // Makes `newDoc` (owned from now on) the current document: g_pmdoc, the release hooks, then
  // the old document is deleted. Nothing happens for null or for the current document. The
  // memory the old document let go of goes back to the system, unless `keepFreedMemory`: the
  // caller is about to make the new document's arrays (the views' first pictures), which take
  // that memory again as it is, and calls ReturnFreedMemory once they are made.
  void InstallDocument(PMdoc* newDoc, bool keepFreedMemory = false);
  // Gives the heap's free memory back to the system when a document that held a model or a
  // pattern was deleted since the last time.
  void ReturnFreedMemory();

  // The windows around the document (not owned; null: none).
  void SetShell(DocumentShell* shell) { shell_ = shell; }
  DocumentShell* shell() const { return shell_; }

  // The document's commands: Open, and the edge and face display toggles.
  void ConnectCommands();
  // Stops a running fold animation, asks for a ".tvd" file and opens it.
  void OnFileOpen();
  // Opens the document file at `path` as the current document, with the steps after loading
  // that its generation needs; a failure leaves the current document as it was and says why.
  // Takes its own copy of the path: the open changes the recent list and deletes the old
  // document, either of which may hold the string a caller passed.
  void OpenFile(std::wstring path);
  // Reads the document file at `path` and adds its model and pattern to the current document.
  void AddTvdFile(const std::wstring& path);
  // Reads a foreign model file (the extensions of the import table) and, when its faces can
  // take over the current pattern (or the current document has none), installs it in place of
  // the current document with one undo entry. With `askReload` the user is asked whether the
  // file is to be watched; the watch timer starts on Yes, or without asking when it is clear.
  // Any failure is reported and leaves the current document, its selection and undo lists as
  // they were.
  void ImportModelFile(const std::wstring& path, bool askReload);
  // Starts the companion viewer on `path`; when that fails, lets the user choose the program
  // once. True when it started.
  bool LaunchViewer(const std::wstring& path);
  void OnShowEdges();
  void OnShowFaces();

  // The clock by which an open decides when to show its progress (seconds; null: the steady
  // clock). Tests give one that runs as fast as they need.
  void SetOpenClock(std::function<double()> clock) { openClock_ = std::move(clock); }

  // The title shown for the document ("無題" for a temporary document).
  const std::wstring& title() const { return title_; }

  // The 3D view passes (its context, null), the 2D view (null, its context), each right after
  // creating it.
  void RegisterGLContexts(EglContext* context3d, EglContext* context2d);
  // The context the 2D view's shares objects with: the 3D view's, made first when needed.
  const EglContext* ShareContextFor2D();

  CommandTarget& commands() { return commands_; }

  const std::wstring& pathName() const { return path_; }
  void SetPathName(const std::wstring& path) { path_ = path; }
  bool modified() const { return modified_; }
  void SetModifiedFlag(bool modified = true) { modified_ = modified; }

 private:
  CModelviewerView* modelView_ = nullptr;
  CTenkaizuView* patternView_ = nullptr;
  EglContext* context3d_ = nullptr;
  EglContext* context2d_ = nullptr;
  CommandTarget commands_{CmdOwner::Document};
  std::wstring path_;
  std::wstring title_;
  bool modified_ = false;
  bool memoryFreed_ = false;  // a document with content was deleted since the heap was trimmed
  DocumentShell* shell_ = nullptr;
  std::function<double()> openClock_;
  int nextId_ = 1;
  std::vector<std::pair<int, std::function<void(int)>>> hintListeners_;
  std::vector<std::pair<int, std::function<void(PMdoc*, PMdoc*)>>> releaseHooks_;
};

// The scale proposed for a model without one: 1, multiplied or divided by 10 until the largest
// extent times the scale lies between 10 and 1000 (mm). A model without a positive finite
// extent (nothing displayed, a point) gets 1, and the loop ends after a bounded number of steps.
double ProposeAssembledScale(double extentX, double extentY, double extentZ);
