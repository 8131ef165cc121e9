/*
 * Copies vertex positions and places vertices of exactly PMvertex's size in one static RecordPool,
 * also reachable through VertexRecordPool.
 */
#include "core/mesh/PMvertex.h"

#include "core/mesh/RecordPool.h"
#include "core/mesh/RecordPools.h"

PMvertex::PMvertex(PMvertex* source) : x(source->x), y(source->y), z(source->z) {
  source->clone = this;
}

namespace {
// constinit makes the pool ready before any dynamic initializer could create a vertex.
constinit RecordPool g_vertexPool(sizeof(PMvertex), alignof(PMvertex));
}  // namespace

RecordPool& VertexRecordPool() { return g_vertexPool; }

void* PMvertex::operator new(std::size_t size) { return NewPooledRecord(g_vertexPool, size); }

void PMvertex::operator delete(void* p, std::size_t size) noexcept { DeletePooledRecord(g_vertexPool, p, size); }
