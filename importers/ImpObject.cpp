/*
 * Reads a whole file, or takes bytes the caller keeps, into one cursor and walks it chunk by
 * chunk: NextChunk reads a header, SkipChunk moves past the chunk's data, and LimitToChunk bounds
 * reads to it.
 */
#include "importers/ImpObject.h"

bool ImpObject::Open(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  if (ReadModelFileBytes(path, bytes) != ModelFileResult::Ok) return false;
  bytes_ = std::move(bytes);
  return Attach(bytes_.data(), bytes_.size());
}

bool ImpObject::Attach(const std::uint8_t* data, std::uint64_t size) {
  if (!data && size) return false;
  in_ = ByteCursor(data, size);
  chunkStart_ = 0;
  chunkSize_ = 0;
  return true;
}

void ImpObject::Close() {
  in_ = ByteCursor();
  bytes_.clear();
  bytes_.shrink_to_fit();
}

bool ImpObject::NextChunk() {
  // After SkipChunk this holds the previous chunk's end, so a size that ran past the file throws
  // instead of ending the walk.
  if (chunkStart_ > in_.size()) throw import_exception{-2};
  if (in_.pos() >= in_.size()) return false;
  chunkSize_ = ReadChunkHeader();
  chunkStart_ = in_.pos();
  return true;
}

void ImpObject::SkipChunk() {
  chunkStart_ += chunkSize_;
  chunkSize_ = 0;
  in_.Seek(chunkStart_);
}

std::uint64_t ImpObject::LimitToChunk() { return in_.PushLimit(ChunkEnd()); }
