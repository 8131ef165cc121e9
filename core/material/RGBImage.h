#pragma once
// The plain pixel record shared by every image form of a material: rows from top to bottom,
// no row padding, three bytes (red, green, blue) per pixel.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct RGBImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // width x height x 3 bytes; empty when there is no buffer

  RGBImage() = default;
  RGBImage(int w, int h) { Allocate(w, h); }

  // The byte count of a w x h image, in 64 bits; 0 for a negative side.
  static std::uint64_t ByteCount(int w, int h) {
    if (w <= 0 || h <= 0) return 0;
    return static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 3u;
  }
  // Sets the sides and a zero-filled buffer of the matching size. Returns false (and leaves an
  // empty 0 x 0 image) when a side is negative or the memory cannot be had.
  bool Allocate(int w, int h);
  // True when the buffer holds exactly width x height x 3 bytes (a 0 x 0 image has none).
  bool IsConsistent() const { return width >= 0 && height >= 0 && pixels.size() == ByteCount(width, height); }
  std::size_t RowBytes() const { return width > 0 ? static_cast<std::size_t>(width) * 3u : 0u; }
};

// A value that several holders may keep at once (materials cut from one texture sheet keep one
// decoded picture) and that none of them can change: it is read through const access only, and
// freed with its last holder. A holder that wants other pixels gets a new value, so a change
// never reaches the others.
//
// It reads like the pointer it replaces (->, *, comparison with null, conversion to a const
// pointer); assigning a pointer from new hands that object over. Deleting it is not possible:
// the conversion to const volatile pointer makes `delete holder` ambiguous, so an owner that
// still deletes a shared value does not compile.
template <typename T>
class SharedConst {
 public:
  SharedConst() = default;
  SharedConst(std::nullptr_t) {}
  // Takes over an object made with new.
  explicit SharedConst(T* owned) : value_(owned) {}
  explicit SharedConst(T&& value) : value_(std::make_shared<const T>(std::move(value))) {}

  SharedConst& operator=(std::nullptr_t) {
    value_.reset();
    return *this;
  }
  // Takes over an object made with new.
  SharedConst& operator=(T* owned) {
    value_.reset(owned);
    return *this;
  }

  const T* get() const { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  const T& operator*() const { return *value_; }
  operator const T*() const { return value_.get(); }
  operator const volatile T*() const = delete;
  explicit operator bool() const { return value_ != nullptr; }

  // How many holders keep this value (0 for none).
  long holders() const { return value_.use_count(); }

  friend bool operator==(const SharedConst& a, std::nullptr_t) { return a.value_ == nullptr; }
  friend bool operator==(const SharedConst& a, const SharedConst& b) { return a.value_ == b.value_; }
  friend bool operator==(const SharedConst& a, const T* b) { return a.value_.get() == b; }

 private:
  std::shared_ptr<const T> value_;
};

using SharedRGBImage = SharedConst<RGBImage>;
using SharedBytes = SharedConst<std::vector<unsigned char>>;
