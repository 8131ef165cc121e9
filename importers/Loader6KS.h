#pragma once
// Scene files of the outside modeller (".6ks", ".6kt"): a tree of big-endian records, groups
// with 4 x 4 transforms, shapes with points, triangles, texture coordinates, materials with
// embedded images, and edge records. Every shape stands in the model as it is and mirrored in x
// (a mirrored copy beside each shape), as a scene setting read after the shapes decides: the
// shapes are built as they are read, and their mirrored copies made from them once the setting
// asks for them, so that a scene whose copies go costs no more than its shapes. Edge records are
// kept in g_rokinfoList for ApplyRokinfoList, which the import runs after the common clean-up.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "importers/ModelFileBuffer.h"
#include "importers/ModelLoader.h"

class PMdoc;
class PMmodel;
class PMobject;

// One edge record. The object is named by the serial number the loader gave it (kept in the
// object's index field after the load), never by a pointer: the clean-up may delete objects.
class CRokinfo {
 public:
  virtual ~CRokinfo() = default;
  int first = 0;             // point indices in the shape
  int second = 0;
  int count = 0;             // 0..255
  bool split = false;
  int objectSerial = 0;      // 0: no object (discarded shapes)
  double end1[3] = {0, 0, 0};
  double end2[3] = {0, 0, 0};
};

extern std::vector<std::unique_ptr<CRokinfo>> g_rokinfoList;
void ClearRokinfoList();
// Marks the recorded edges as cuts and joins the recorded triangle pairs into quadrilaterals;
// then refills every vertex's corner list. Nothing with an empty list.
void ApplyRokinfoList(PMmodel* model);

class Loader6KS {
 public:
  Loader6KS(std::wstring path, PMmodel* model);
  ~Loader6KS();
  Loader6KS(const Loader6KS&) = delete;
  Loader6KS& operator=(const Loader6KS&) = delete;

  // 0 success, 1 the file does not open or is malformed, 2 cancelled, 3 refused with a message.
  int Load();
  int Load(const std::uint8_t* data, std::size_t size);

 private:
  struct Cancelled {};
  struct Group {
    double combined[16];
    std::int64_t childCount = 0;
    std::int64_t childrenRead = 0;
  };
  // A shape read: its object (none for a shape read only to be passed over), how many points it
  // has, and the serial its mirrored copy has or would have.
  struct Shape {
    PMobject* o = nullptr;
    std::int64_t points = 0;
    int twinSerial = 0;
    std::uint64_t facesNotMade = 0;  // faces whose corners could not make one
  };

  int Parse();
  void UpdateProgress();
  std::int32_t I32() { return in_.I32BE(); }
  void SkipBytes(std::int64_t n);
  void SkipExtension();
  void ReadMatrix(double m[16]);
  void ReadTransform();
  void ReadScene();
  void ReadGroup();
  void ReadObjectRecord();
  void ReadShape(bool discarded);
  void ReadEdgeRecord(const Shape& shape);
  // Makes the mirrored copy of every shape, beside it in the model, with its edge records.
  void MakeMirroredCopies();
  void ReadMaterials();
  void ReadTrailer();
  void NameParts();
  int Serial(PMobject* o);

  std::wstring path_;
  PMmodel* model_;
  ByteCursor in_;
  double transform_[16];
  int formatCode_ = 0;
  std::int64_t materialBase_ = 0;
  int nameTableFlag_ = 0;
  int nameIndex_ = -1;
  std::vector<Group> groups_;
  std::unique_ptr<ImportProgress> progress_;
  std::unordered_map<PMobject*, int> serials_;
  int lastSerial_ = 0;
  std::vector<Shape> shapes_;  // the shapes kept, in file order
  int depth_ = 0;
};

int Import6KS(std::wstring path, PMdoc* doc);

// The side of the square a W x H embedded texture is resampled to, or 0 when it is kept.
int TextureSquareSide6KS(int width, int height, int maxTextureSize);
