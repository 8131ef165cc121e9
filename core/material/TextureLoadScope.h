#pragma once
// One load of a model (an import) decodes each picture file its materials name once.
//
// While a TextureLoadScope is open, PMmaterial::LoadTextureFile of a file that an earlier
// material of the same scope loaded (the same file: device and inode, unchanged in size and
// modification time, named with the same kind of extension) takes that decode: the materials
// share its source pixels, GL image and pixel copy, and its messages (reduced, refused, could
// not be decoded) were shown once, for the first material. A file changed in between is
// decoded again. Shared pixels are never changed (SharedConst): a material that gets other
// pixels later (SetImage, ClearImage, PrepareGLImage at another texture size) gets them on its
// own. Outside a scope every load decodes its file, as before.
//
// Scopes nest; the innermost one serves. They belong to the user-interface thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "core/material/ImageDecode.h"
#include "core/material/RGBImage.h"

// Shown for a picture that the scope's approval refuses.
inline constexpr wchar_t kMsgPictureRefused[] =
    L"テクスチャ画像の画素数が読み込める上限を超えるため、画像を読み込みませんでした。";

class TextureLoadScope {
 public:
  TextureLoadScope();
  ~TextureLoadScope();
  TextureLoadScope(const TextureLoadScope&) = delete;
  TextureLoadScope& operator=(const TextureLoadScope&) = delete;

  // Asked once per picture file, from its header and before any of it is decoded, with the
  // number of pixels it would be kept at (an import's budget of texture pixels is charged
  // here). False refuses the picture: it is not decoded, refusalMessage is shown once, and the
  // materials that name it are left as for a picture that cannot be decoded. Unset: every
  // picture is approved. An empty refusalMessage shows nothing (the caller tells the user).
  std::function<bool(std::int64_t keptPixels)> approve;
  std::wstring refusalMessage = kMsgPictureRefused;

  // The picture files handed to a decoder within this scope so far.
  int filesDecoded() const { return filesDecoded_; }

  // The innermost open scope, or null.
  static TextureLoadScope* Current();

  struct Entry;

 private:
  friend struct TexturePictureLoader;
  // By device, inode, size, modification time and kind.
  using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, int>;
  std::map<Key, std::unique_ptr<Entry>> entries_;
  TextureLoadScope* outer_ = nullptr;
  int filesDecoded_ = 0;
};

// What loading a picture file gives a material.
enum class TexturePictureOutcome {
  NoImage,        // a TGA file the reader refused: the material stays without image or path
  NoBitmap,       // too large to decode at all ("Error: Gdiplus Bitmap from file" was shown)
  NoPixelMemory,  // its pixels could not be had (the message was shown): path only
  Undecodable,    // not decodable, or refused by the approval: an empty source image and the path
  Image,          // source image, GL image and pixel copy
};

struct TexturePicture {
  TexturePictureOutcome outcome = TexturePictureOutcome::NoImage;
  bool keepsPath = true;  // false for TGA files, whose path a material does not keep
  SharedRGBImage source;
  SharedRGBImage glImage;
  SharedBytes pixelCopy;
};

// Loads the picture file `path` as `kind` for a material: decoded here (its messages shown), or
// within a scope, taken from the scope's decode of the same file. The GL forms are those of the
// current texture size.
TexturePicture LoadTexturePicture(const std::wstring& path, PictureKind kind);
