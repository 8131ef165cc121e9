#pragma once
// What the information dialogs show, computed from a document without the toolkit: the pattern
// information, the model information and the paper-type text. The dialog windows only put
// these values into their controls.

#include <string>

class CPaper;
class PMdoc;

// How a line sample of the pattern information is drawn.
struct LineSample {
  enum Mode : int { kDashed = 0, kSolid = 1, kNone = 2 };
  int mode = kSolid;
  double dash[6] = {1, 1, -1, -1, -1, -1};  // mm; used while dashed
};

struct LineInfoFields {
  LineSample cut, mountain, valley;
  std::wstring paperType;
  int faceCount = 0;  // faces of the displayed objects
  int partCount = 0;  // 0 without a sheet
};

struct ModelInfoFields {
  int faceCount = 0;       // all objects
  int vertexCount = 0;
  int materialCount = 1;   // at least 1
  int objectCount = 0;
  int textureImageCount = 0;
  std::wstring uvText;     // "有り" with texture images, else "無し"
};

// "A4 縦置き", "Letter 横置き", " 横置き" for a custom paper.
std::wstring PaperTypeText(const CPaper& paper);
LineInfoFields FillLineInfo(const PMdoc& doc);
ModelInfoFields FillModelInfo(const PMdoc& doc);
