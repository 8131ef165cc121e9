#include "core/mesh/PMvertex.h"

PMvertex::PMvertex(PMvertex* source) : x(source->x), y(source->y), z(source->z) {
  source->clone = this;
}
