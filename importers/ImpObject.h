#pragma once
// Base of the binary loaders that walk a file as chunks: a header (identifier and size) and the
// chunk's data. The whole file is read into memory first; every read is checked against the
// end of the file and, while a chunk is read, against the end of that chunk. Sizes are unsigned
// 32-bit and positions 64-bit, so no size can move the walk backwards or wrap it round.

#include <cstdint>
#include <string>
#include <vector>

#include "importers/ModelFileBuffer.h"

class ImpObject {
 public:
  ImpObject() = default;
  virtual ~ImpObject() = default;
  ImpObject(const ImpObject&) = delete;
  ImpObject& operator=(const ImpObject&) = delete;

  // Reads the whole regular file; false when it cannot be read (or exceeds the size cap).
  bool Open(const std::wstring& path);
  // Walks bytes the caller keeps alive instead of a file.
  bool Attach(const std::uint8_t* data, std::uint64_t size);
  void Close();

  // Reads with the byte order of the little-endian flag; short reads throw import_exception{-2}.
  void Read(void* buffer, std::uint64_t count) { in_.Read(buffer, count); }
  std::uint8_t ReadU8() { return in_.U8(); }
  std::uint16_t ReadU16() { return littleEndian_ ? in_.U16LE() : in_.U16BE(); }
  std::uint32_t ReadU32() { return littleEndian_ ? in_.U32LE() : in_.U32BE(); }
  float ReadF32() { return littleEndian_ ? in_.F32LE() : in_.F32BE(); }
  bool TryRead(void* buffer, std::uint64_t count) { return in_.TryRead(buffer, count); }

  // Reads the next chunk header at the position where the previous chunk ends. False when that
  // position is the end of the file. A chunk that starts past the end (its predecessor claimed
  // more bytes than the file holds) throws import_exception{-2}.
  bool NextChunk();
  // Moves to the end of the current chunk (its data start + its size).
  void SkipChunk();
  // Bounds reads to the current chunk (and the file); returns the previous bound.
  std::uint64_t LimitToChunk();
  void RestoreLimit(std::uint64_t limit) { in_.RestoreLimit(limit); }

  void Seek(std::uint64_t pos) { in_.Seek(pos); }
  std::uint64_t Tell() const { return in_.pos(); }
  std::uint64_t GetFileSize() const { return in_.size(); }
  std::uint64_t ChunkStart() const { return chunkStart_; }
  std::uint32_t ChunkSize() const { return chunkSize_; }
  std::uint64_t ChunkEnd() const { return chunkStart_ + chunkSize_; }

 protected:
  // Reads one chunk header at the current position, keeps its identifier, returns its size.
  virtual std::uint32_t ReadChunkHeader() = 0;

  bool littleEndian_ = true;
  ByteCursor in_;

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t chunkStart_ = 0;
  std::uint32_t chunkSize_ = 0;
};
