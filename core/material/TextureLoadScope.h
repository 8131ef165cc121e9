#pragma once
// One load of a model (an import) decodes each picture file its materials name once.
//
// While a TextureLoadScope is open, PMmaterial::LoadTextureFile of a file that an earlier
// material of the same scope loaded (the same file: device and inode, unchanged in size and
// modification time, of the same kind) takes that decode: the materials share its source
// pixels, GL image and pixel copy, and its messages (reduced, refused, could not be decoded)
// were shown once, for the first material. A file changed in between is decoded again. Shared
// pixels are never changed (SharedConst): a material that gets other pixels later (SetImage,
// ClearImage, PrepareGLImage at another texture size) gets them on its own. Outside a scope
// every load decodes its file, as before.
//
// A scope may plan its loads instead of decoding them at once (Mode::Planned, the import road's
// way): each load then reads only its file's header, where the scope's approval is asked (and an
// import's budget charged), and the pictures are decoded together by DecodePlanned. So every
// picture a model names is weighed before any of them is decoded, and a model whose pictures
// together pass the budget is refused without decoding one. Until DecodePlanned the materials
// are without image; a material that goes, or that is given other pixels, before then is left
// out of it.
//
// Scopes nest; the innermost one serves. They belong to the user-interface thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/material/GLImageForms.h"
#include "core/material/ImageDecode.h"
#include "core/material/RGBImage.h"

class PMmaterial;

// Shown for a picture that the scope's approval refuses.
inline constexpr wchar_t kMsgPictureRefused[] =
    L"テクスチャ画像の画素数が読み込める上限を超えるため、画像を読み込みませんでした。";

class TextureLoadScope {
 public:
  enum class Mode {
    Immediate,  // each file is decoded when a material first loads it
    Planned,    // loads read headers only; DecodePlanned decodes the pictures
  };
  explicit TextureLoadScope(Mode mode = Mode::Immediate);
  ~TextureLoadScope();
  TextureLoadScope(const TextureLoadScope&) = delete;
  TextureLoadScope& operator=(const TextureLoadScope&) = delete;

  // Asked once per picture file, from its header and before any of it is decoded, with what
  // its decoding plans (an import's budget of texture pixels and its work are charged here).
  // False refuses the picture: it is not decoded, refusalMessage is shown once, and the
  // materials that name it are left as for a picture that cannot be decoded. Unset: every
  // picture is approved. An empty refusalMessage shows nothing (the caller tells the user).
  std::function<bool(const PicturePlan& plan)> approve;
  std::wstring refusalMessage = kMsgPictureRefused;

  Mode mode() const { return mode_; }
  // The picture files handed to a decoder within this scope so far.
  int filesDecoded() const { return filesDecoded_; }
  // Planned: the loads waiting for DecodePlanned.
  std::size_t loadsPlanned() const;

  // Planned: decodes each picture the waiting loads name, in the order they were first named,
  // shows what the user must hear of it, and gives it to those materials. Nothing otherwise.
  void DecodePlanned();

  // The innermost open scope, or null.
  static TextureLoadScope* Current();
  // Leaves `material` out of every waiting load (it goes, or gets other pixels).
  static void ForgetPlannedLoad(const PMmaterial* material);

  struct Entry;

 private:
  friend struct TexturePictureLoader;
  // By device, inode, size, modification time and kind.
  using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, int>;
  std::map<Key, std::unique_ptr<Entry>> entries_;
  TextureLoadScope* outer_ = nullptr;
  Mode mode_ = Mode::Immediate;
  int filesDecoded_ = 0;
  int filesHeldOpen_ = 0;
  // Waiting loads in the order they were made (a forgotten one has no material), and where
  // each material's is.
  struct PlannedLoad {
    PMmaterial* material = nullptr;
    Entry* entry = nullptr;
    std::wstring path;
  };
  std::vector<PlannedLoad> planned_;
  std::unordered_map<const PMmaterial*, std::size_t> plannedAt_;
};

// What loading a picture file gives a material.
enum class TexturePictureOutcome {
  NoImage,        // a TGA file the reader refused: the material stays without image or path
  NoBitmap,       // too large to decode at all ("Error: Gdiplus Bitmap from file" was shown)
  NoPixelMemory,  // its pixels could not be had (the message was shown): path only
  Undecodable,    // not decodable, or refused by the approval: an empty source image and the path
  Image,          // source image, with the forms of its GL image and pixel copy
};

struct TexturePicture {
  TexturePictureOutcome outcome = TexturePictureOutcome::NoImage;
  bool keepsPath = true;  // false for TGA files, whose path a material does not keep
  SharedRGBImage source;
  SharedGLForms forms;  // its GL image and pixel copy, made when first read
};

// Loads the picture file `path` for a material (as a TGA file when `tga`, else as its first
// bytes say): decoded here (its messages shown), or within a scope, taken from the scope's
// decode of the same file. The GL forms are those of the current texture size.
TexturePicture LoadTexturePicture(const std::wstring& path, bool tga);

// Within a planned scope, plans the load of `path` for `material` and returns true; false (and
// nothing done) when no planned scope is open.
bool PlanTextureLoad(PMmaterial& material, const std::wstring& path, bool tga);

// Gives `picture`, loaded from `path`, to `material` as LoadTextureFile does.
void GiveTexturePicture(PMmaterial& material, const TexturePicture& picture, const std::wstring& path);

// Decodes the loads the current scope planned, unless the import in progress has been refused
// already (a refused import keeps none of its pictures). For a loader whose picture files go
// before the import ends (those unpacked from an archive into a folder it removes).
void DecodePlannedTextureLoads();
