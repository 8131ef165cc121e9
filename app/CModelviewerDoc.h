#pragma once
// The document hub: the application's one document. It keeps the two views, tells them what
// changed (UpdateAllViews with a hint), pairs their OpenGL contexts, and holds the document's
// own command map. The design data itself lives in g_pmdoc.

#include <functional>
#include <string>

#include "app/CommandDispatcher.h"

class EglContext;
class CModelviewerView;
class CTenkaizuView;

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

  // Every view's OnUpdate(hint).
  void UpdateAllViews(int hint);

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
  bool modified_ = false;
};
