#pragma once
// The pools of the records a document reader makes by the million, for ordering their blocks
// ahead (see BlockSupplier).

class RecordPool;

RecordPool& VertexRecordPool();
RecordPool& FaceRecordPool();
RecordPool& HalfedgeRecordPool();
RecordPool& EdgeRecordPool();
RecordPool& PatternEdgeRecordPool();
