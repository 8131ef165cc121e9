#pragma once
// KML files (Google Earth placemarks) and KMZ archives. A KML file is read only far enough to
// find the COLLADA model its first placemark links; that model is read by LoaderDAE. A KMZ
// archive is unpacked with its folders into a private temporary folder, its "doc.kml" read
// there, and the folder deleted; inside an archive a link may not point outside the unpacked
// folder.

#include <string>
#include <string_view>

#include <tinyxml2.h>

class PMdoc;
class PMmodel;

class LoaderKML {
 public:
  // `confineTo`, when not empty, is the folder the linked model (and its images) must lie in.
  LoaderKML(std::wstring path, PMmodel* model, std::wstring confineTo = {})
      : path_(std::move(path)), model_(model), confineTo_(std::move(confineTo)) {}
  virtual ~LoaderKML() = default;
  // 0 success, 1 failure, 3 failure already settled.
  int Load();

 private:
  std::wstring path_;
  PMmodel* model_;
  std::wstring confineTo_;
};

class LoaderKMZ {
 public:
  LoaderKMZ(std::wstring path, PMmodel* model) : path_(std::move(path)), model_(model) {}
  virtual ~LoaderKMZ() = default;
  int Load();

 private:
  std::wstring path_;
  PMmodel* model_;
};

int ImportKML(std::wstring path, PMdoc* doc);

// The document the KML loader reads from a KML file's bytes: the root as written, holding the
// placemark it imports (the root's first Placemark child, else the first Placemark child of the
// root's first Folder, inside a Folder then) and nothing else, parsed into `doc`. The rest of the
// document is only checked: false, as for a document the parser does not load, when any of it is
// not well formed.
bool ParseKmlOutline(std::string_view text, tinyxml2::XMLDocument& doc);

// The message of a KML file whose linked model file is missing or not a file, naming the link.
std::wstring KmlModelMissingMessage(const std::wstring& link);
int ImportKMZ(std::wstring path, PMdoc* doc);
