#include "core/material/TextureLoadScope.h"

#include <algorithm>
#include <utility>

#include "core/material/PMmaterial.h"
#include "core/material/RegularFile.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"

namespace {

TextureLoadScope* g_currentScope = nullptr;

// "The picture is too large; it is reduced to fit %d pixels square."
constexpr unsigned kStringImageTooLarge = 372;

// The message of a picture reduced while it was decoded, with the longer side it is kept at.
void ShowReduction(int keptWidth, int keptHeight) {
  std::wstring text = LoadResString(kStringImageTooLarge);
  const std::size_t at = text.find(L"%d");
  if (at != std::wstring::npos) text.replace(at, 2, std::to_wstring(std::max(keptWidth, keptHeight)));
  ShowMessage(text, MB_OK);
}

// Decodes the open file and says what the user must hear of it.
TexturePicture DecodeForMaterial(RegularFile& file, PictureKind kind, const TextureLoadScope* scope) {
  TexturePicture picture;
  picture.keepsPath = kind != PictureKind::Tga;
  ImageDecodeOptions options;
  if (scope) options.approve = scope->approve;
  ImageDecodeResult decoded = DecodePictureFile(file, kind, options);
  const bool tga = kind == PictureKind::Tga;
  switch (decoded.status) {
    case ImageDecodeStatus::TooLarge:
    case ImageDecodeStatus::OutOfMemory:
      // A picture the decoder could not hold, or too large to be decoded at all, is the bitmap
      // that cannot be allocated.
      ShowMessage(L"Error: Gdiplus Bitmap from file", MB_OK);
      picture.outcome = TexturePictureOutcome::NoBitmap;
      return picture;
    case ImageDecodeStatus::Refused:
      if (!scope) {
        ShowMessage(kMsgPictureRefused, MB_OK);
      } else if (!scope->refusalMessage.empty()) {
        ShowMessage(scope->refusalMessage, MB_OK);
      }
      picture.outcome = tga ? TexturePictureOutcome::NoImage : TexturePictureOutcome::Undecodable;
      break;
    case ImageDecodeStatus::NoPixelMemory:
      if (tga) return picture;  // a TGA picture that cannot be held is one the reader refused
      if (decoded.reduced) ShowReduction(decoded.keptWidth, decoded.keptHeight);
      ShowMessage(L"Error: memory allocation failed.", MB_OK);
      picture.outcome = TexturePictureOutcome::NoPixelMemory;
      return picture;
    case ImageDecodeStatus::NotDecodable:
      picture.outcome = tga ? TexturePictureOutcome::NoImage : TexturePictureOutcome::Undecodable;
      break;
    case ImageDecodeStatus::Decoded:
      if (decoded.reduced) ShowReduction(decoded.keptWidth, decoded.keptHeight);
      picture.outcome = TexturePictureOutcome::Image;
      picture.source = SharedRGBImage(std::move(decoded.image));
      return picture;
  }
  // A file that cannot be decoded leaves an empty source image (and so a 1 x 1 GL image).
  if (picture.outcome == TexturePictureOutcome::Undecodable) picture.source = SharedRGBImage(RGBImage());
  return picture;
}

}  // namespace

struct TextureLoadScope::Entry {
  TexturePicture picture;
  int glLimit = 0;  // the texture size its GL forms were made for (0: none yet)
};

struct TexturePictureLoader {
  static TexturePicture Load(const std::wstring& path, PictureKind kind) {
    TextureLoadScope* scope = TextureLoadScope::Current();
    RegularFile file;
    TexturePicture picture;
    TextureLoadScope::Entry* entry = nullptr;
    if (!file.Open(path)) {
      picture.keepsPath = kind != PictureKind::Tga;
      if (picture.keepsPath) {
        picture.outcome = TexturePictureOutcome::Undecodable;
        picture.source = SharedRGBImage(RGBImage());
      }
    } else {
      const FileIdentity& id = file.identity();
      const TextureLoadScope::Key key{id.device, id.inode, id.size, id.modifiedSeconds, id.modifiedNanoseconds,
                                      static_cast<int>(kind)};
      if (scope) {
        const auto found = scope->entries_.find(key);
        if (found != scope->entries_.end()) entry = found->second.get();
      }
      if (entry) {
        picture = entry->picture;
      } else {
        picture = DecodeForMaterial(file, kind, scope);
        if (scope) {
          ++scope->filesDecoded_;
          auto made = std::make_unique<TextureLoadScope::Entry>();
          made->picture = picture;
          entry = made.get();
          scope->entries_.emplace(key, std::move(made));
        }
      }
    }
    // The GL forms of the current texture size, made once per scope and size.
    if (picture.source) {
      const int limit = GLImageLimit();
      if (entry && entry->glLimit == limit) {
        picture.glImage = entry->picture.glImage;
        picture.pixelCopy = entry->picture.pixelCopy;
      } else {
        MakeGLForms(*picture.source, limit, picture.glImage, picture.pixelCopy);
        if (entry) {
          entry->glLimit = limit;
          entry->picture.glImage = picture.glImage;
          entry->picture.pixelCopy = picture.pixelCopy;
        }
      }
    }
    return picture;
  }
};

TextureLoadScope::TextureLoadScope() : outer_(g_currentScope) { g_currentScope = this; }

TextureLoadScope::~TextureLoadScope() { g_currentScope = outer_; }

TextureLoadScope* TextureLoadScope::Current() { return g_currentScope; }

TexturePicture LoadTexturePicture(const std::wstring& path, PictureKind kind) {
  return TexturePictureLoader::Load(path, kind);
}
