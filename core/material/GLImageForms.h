#pragma once
// The forms OpenGL and the material preview take of one source picture: the GL image (the
// picture itself when both its sides are powers of two within the texture size, else the
// picture stretched to the square that is) and the GL image's pixels in blue-green-red order.
// Each is made the first time it is asked for and kept from then on: a model of hundreds of
// textures holds each picture once until a view draws it, and a picture that already fits
// OpenGL is never copied at all.
//
// The forms of one picture may be shared by every material that shows it (TextureLoadScope.h);
// like the picture, they are never changed, only replaced. Each form is made once even when
// several threads ask for it at the same time: all of them get that one.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "core/material/RGBImage.h"

class GLImageForms {
 public:
  // The forms of `source` for the largest GL image side `limit` (as g_maxTextureSize was when
  // the material prepared its image).
  GLImageForms(SharedRGBImage source, int limit) : source_(std::move(source)), limit_(limit) {}
  GLImageForms(const GLImageForms&) = delete;
  GLImageForms& operator=(const GLImageForms&) = delete;

  // The GL image: the source itself when it fits, else a new square; never null. A square
  // whose memory cannot be had is an empty image.
  const SharedRGBImage& Image() const;
  // The GL image's pixels with the first and third byte of every pixel exchanged; never null.
  const SharedBytes& PixelCopy() const;
  bool ImageMade() const { return imageMade_.load(std::memory_order_acquire); }
  bool PixelCopyMade() const { return copyMade_.load(std::memory_order_acquire); }
  int limit() const { return limit_; }
  const SharedRGBImage& source() const { return source_; }

 private:
  SharedRGBImage source_;
  int limit_;
  mutable SharedRGBImage image_;
  mutable SharedBytes copy_;
  mutable std::once_flag imageOnce_, copyOnce_;
  mutable std::atomic<bool> imageMade_{false}, copyMade_{false};
};

using SharedGLForms = std::shared_ptr<const GLImageForms>;

// A material's GL image or pixel copy: reads like the SharedConst it stands for (->, *,
// comparison with null, conversion to a const pointer), made from the material's forms when it
// is first read. Whether it is there (comparison with null, HasGLImage) is told without making
// it. Assigning an image, or null, replaces the forms with that value.
template <class T, const SharedConst<T>& (GLImageForms::*Make)() const, bool (GLImageForms::*Made)() const>
class LazyForm {
 public:
  LazyForm() = default;
  LazyForm(std::nullptr_t) {}

  LazyForm& operator=(std::nullptr_t) {
    forms_.reset();
    own_ = nullptr;
    return *this;
  }
  LazyForm& operator=(const SharedConst<T>& value) {
    forms_.reset();
    own_ = value;
    return *this;
  }
  // Takes over an object made with new.
  LazyForm& operator=(T* owned) {
    forms_.reset();
    own_ = owned;
    return *this;
  }
  // The value to be made from `forms` (null: none).
  void SetForms(SharedGLForms forms) {
    own_ = nullptr;
    forms_ = std::move(forms);
  }
  const SharedGLForms& forms() const { return forms_; }

  // The value, made now if it was not yet.
  const SharedConst<T>& shared() const { return forms_ ? ((*forms_).*Make)() : own_; }
  const T* get() const { return shared().get(); }
  const T* operator->() const { return get(); }
  const T& operator*() const { return *get(); }
  operator const T*() const { return get(); }
  operator const volatile T*() const = delete;
  explicit operator bool() const { return forms_ != nullptr || own_ != nullptr; }
  // Whether the value exists already (true for a value given directly, and for none).
  bool made() const { return !forms_ || ((*forms_).*Made)(); }

  friend bool operator==(const LazyForm& a, std::nullptr_t) { return !a; }
  friend bool operator==(const LazyForm& a, const LazyForm& b) { return a.get() == b.get(); }
  friend bool operator==(const LazyForm& a, const T* b) { return a.get() == b; }

 private:
  SharedGLForms forms_;
  SharedConst<T> own_;
};

using GLImageField = LazyForm<RGBImage, &GLImageForms::Image, &GLImageForms::ImageMade>;
using PixelCopyField = LazyForm<std::vector<unsigned char>, &GLImageForms::PixelCopy, &GLImageForms::PixelCopyMade>;
