#pragma once
#include <cstddef>
#include <vector>

class PMhalfedge;
class PMedge;

// One mesh vertex; owned by its PMobject.
class PMvertex {
 public:
  double x = 0.0, y = 0.0, z = 0.0;  // model units
  std::vector<PMhalfedge*> corners;  // corners starting here; not owned
  std::vector<PMedge*> edges;        // edges meeting here; filled only by the edge path search
  bool visited = false;              // working mark
  int index = 0;                     // working number (writing, path search, subdivision)
  PMvertex* clone = nullptr;         // set on the source when it is copied

  PMvertex() = default;
  PMvertex(double px, double py, double pz) : x(px), y(py), z(pz) {}
  // Copies the position only and sets source->clone to the new vertex.
  explicit PMvertex(PMvertex* source);

  // Kept in a RecordPool; every record is still released with delete.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  PMvertex(const PMvertex&) = delete;
  PMvertex& operator=(const PMvertex&) = delete;
};
