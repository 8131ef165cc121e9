#include "core/material/TextureLoadScope.h"

#include <algorithm>
#include <utility>

#include "core/ImportBudget.h"
#include "core/material/PMmaterial.h"
#include "core/material/RegularFile.h"
#include "platform/StringTable.h"
#include "platform/UiServices.h"

namespace {

TextureLoadScope* g_currentScope = nullptr;
// Loads waiting in planned scopes, all together: materials are only looked up while there are.
std::size_t g_loadsWaiting = 0;

// "The picture is too large; it is reduced to fit %d pixels square."
constexpr unsigned kStringImageTooLarge = 372;

// A planned scope keeps at most this many picture files open from their header to their
// decode (so that a file in a folder removed meanwhile is still read); the others are opened
// again by name.
constexpr int kMaxFilesHeldOpen = 64;

// The work a load costs before any decoding: the file's type and identity, its first bytes,
// and a look-up (a few system calls).
constexpr std::uint64_t kLoadSteps = 3'000;

// The message of a picture reduced while it was decoded, with the longer side it is kept at.
void ShowReduction(int keptWidth, int keptHeight) {
  std::wstring text = LoadResString(kStringImageTooLarge);
  const std::size_t at = text.find(L"%d");
  if (at != std::wstring::npos) text.replace(at, 2, std::to_wstring(std::max(keptWidth, keptHeight)));
  ShowMessage(text, MB_OK);
}

// What a decode gives a material, and what the user must hear of it.
TexturePicture PictureOf(ImageDecodeResult decoded, bool tga, const TextureLoadScope* scope) {
  TexturePicture picture;
  picture.keepsPath = !tga;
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

// A file that cannot be opened: an empty source image for a picture, nothing for a TGA file.
TexturePicture UnopenedPicture(bool tga) {
  TexturePicture picture;
  picture.keepsPath = !tga;
  if (picture.keepsPath) {
    picture.outcome = TexturePictureOutcome::Undecodable;
    picture.source = SharedRGBImage(RGBImage());
  }
  return picture;
}

}  // namespace

struct TextureLoadScope::Entry {
  TexturePicture picture;
  int glLimit = 0;        // the texture size its GL forms were made for (0: none yet)
  bool decided = true;    // `picture` holds what the file gives (false: planned, not decoded yet)
  // While planned:
  PictureKind kind = PictureKind::None;
  FileIdentity identity;
  std::unique_ptr<RegularFile> file;  // held open from the header to the decode, while few are
  bool approved = false;              // to be decoded
  PicturePlan plan;                   // as approved
  ImageDecodeResult header;           // what the header alone gave, when not to be decoded
};

struct TexturePictureLoader {
  using Key = TextureLoadScope::Key;

  static Key KeyOf(const FileIdentity& id, PictureKind kind) {
    return Key{id.device, id.inode, id.size, id.modifiedSeconds, id.modifiedNanoseconds, static_cast<int>(kind)};
  }

  // Decodes the open file, the scope's approval asked (or, for a planned picture, the plan it
  // approved standing for it).
  static TexturePicture Decode(RegularFile& file, PictureKind kind, TextureLoadScope* scope, const PicturePlan* approved) {
    ImageDecodeOptions options;
    if (approved) {
      // A file changed since its header was read is weighed again.
      options.approve = [scope, approved](const PicturePlan& plan) {
        if (plan.KeptPixels() <= approved->KeptPixels() && plan.sourceBytes <= approved->sourceBytes) return true;
        return !scope->approve || scope->approve(plan);
      };
    } else if (scope) {
      options.approve = scope->approve;
    }
    if (scope) ++scope->filesDecoded_;
    return PictureOf(DecodePictureFile(file, kind, options), kind == PictureKind::Tga, scope);
  }

  // The GL forms of the current texture size, one per entry and size: the materials that name
  // one file share what is made of it when drawn.
  static void AddGLForms(TexturePicture& picture, TextureLoadScope::Entry* entry) {
    if (!picture.source) return;
    const int limit = GLImageLimit();
    if (entry && entry->glLimit == limit) {
      picture.forms = entry->picture.forms;
      return;
    }
    picture.forms = MakeGLForms(picture.source, limit);
    if (entry) {
      entry->glLimit = limit;
      entry->picture.forms = picture.forms;
    }
  }

  static TexturePicture Load(const std::wstring& path, bool tga) {
    TryChargeImportWork(kLoadSteps);
    TextureLoadScope* scope = TextureLoadScope::Current();
    RegularFile file;
    if (!file.Open(path)) return UnopenedPicture(tga);
    const PictureKind kind = tga ? PictureKind::Tga : PictureKindOfFile(path, file);
    TextureLoadScope::Entry* entry = nullptr;
    TexturePicture picture;
    if (scope) {
      auto& slot = scope->entries_[KeyOf(file.identity(), kind)];
      if (slot && slot->decided) {
        entry = slot.get();
        picture = entry->picture;
      } else {
        if (!slot) slot = std::make_unique<TextureLoadScope::Entry>();
        entry = slot.get();
        picture = Decode(file, kind, scope, nullptr);
        entry->picture = picture;
        entry->decided = true;
      }
    } else {
      picture = Decode(file, kind, nullptr, nullptr);
    }
    AddGLForms(picture, entry);
    return picture;
  }

  static bool Plan(PMmaterial& material, const std::wstring& path, bool tga) {
    TextureLoadScope* scope = TextureLoadScope::Current();
    if (!scope || scope->mode_ != TextureLoadScope::Mode::Planned) return false;
    TextureLoadScope::ForgetPlannedLoad(&material);
    TryChargeImportWork(kLoadSteps);
    auto file = std::make_unique<RegularFile>();
    if (!file->Open(path)) {
      // Nothing to wait for: what a file that cannot be opened gives.
      GiveTexturePicture(material, UnopenedPicture(tga), path);
      return true;
    }
    const PictureKind kind = tga ? PictureKind::Tga : PictureKindOfFile(path, *file);
    auto& slot = scope->entries_[KeyOf(file->identity(), kind)];
    if (!slot) {
      slot = std::make_unique<TextureLoadScope::Entry>();
      TextureLoadScope::Entry& entry = *slot;
      entry.decided = false;
      entry.kind = kind;
      entry.identity = file->identity();
      entry.header = PlanPictureFile(*file, kind);
      if (entry.header.status == ImageDecodeStatus::Refused) {
        // The header was read and the picture would be decoded: weighed now, decoded later.
        entry.plan = entry.header.plan;
        entry.approved = !scope->approve || scope->approve(entry.plan);
        if (entry.approved && scope->filesHeldOpen_ < kMaxFilesHeldOpen) {
          entry.file = std::move(file);
          ++scope->filesHeldOpen_;
        }
      }
    }
    scope->plannedAt_[&material] = scope->planned_.size();
    scope->planned_.push_back({&material, slot.get(), path});
    ++g_loadsWaiting;
    return true;
  }

  // What the planned entry gives, decoded now if it is to be.
  static void Decide(TextureLoadScope& scope, TextureLoadScope::Entry& entry, const std::wstring& path) {
    if (entry.decided) return;
    entry.decided = true;
    const bool tga = entry.kind == PictureKind::Tga;
    if (!entry.approved) {
      entry.picture = PictureOf(std::move(entry.header), tga, &scope);
      return;
    }
    std::unique_ptr<RegularFile> file = std::move(entry.file);
    if (file) {
      --scope.filesHeldOpen_;
    } else {
      file = std::make_unique<RegularFile>();
      if (!file->Open(path)) {
        entry.picture = UnopenedPicture(tga);
        return;
      }
    }
    entry.picture = Decode(*file, entry.kind, &scope, &entry.plan);
  }
};

TextureLoadScope::TextureLoadScope(Mode mode) : outer_(g_currentScope), mode_(mode) { g_currentScope = this; }

TextureLoadScope::~TextureLoadScope() {
  for (const PlannedLoad& load : planned_) {
    if (load.material) --g_loadsWaiting;
  }
  g_currentScope = outer_;
}

TextureLoadScope* TextureLoadScope::Current() { return g_currentScope; }

std::size_t TextureLoadScope::loadsPlanned() const { return plannedAt_.size(); }

void TextureLoadScope::ForgetPlannedLoad(const PMmaterial* material) {
  if (g_loadsWaiting == 0) return;
  for (TextureLoadScope* scope = g_currentScope; scope; scope = scope->outer_) {
    const auto found = scope->plannedAt_.find(material);
    if (found == scope->plannedAt_.end()) continue;
    const std::size_t at = found->second;
    scope->plannedAt_.erase(found);
    --g_loadsWaiting;
    // The last load is taken back (a material loaded again and again leaves one); an earlier one
    // is left without its material.
    if (at + 1 == scope->planned_.size()) {
      scope->planned_.pop_back();
    } else {
      scope->planned_[at].material = nullptr;
    }
  }
}

void TextureLoadScope::DecodePlanned() {
  // Taken out first: giving a picture to a material clears its image, which forgets its load.
  std::vector<PlannedLoad> loads;
  loads.swap(planned_);
  for (const PlannedLoad& load : loads) {
    if (load.material) --g_loadsWaiting;
  }
  plannedAt_.clear();
  for (const PlannedLoad& load : loads) {
    if (!load.material) continue;
    TexturePictureLoader::Decide(*this, *load.entry, load.path);
    TexturePicture picture = load.entry->picture;
    TexturePictureLoader::AddGLForms(picture, load.entry);
    GiveTexturePicture(*load.material, picture, load.path);
  }
}

TexturePicture LoadTexturePicture(const std::wstring& path, bool tga) { return TexturePictureLoader::Load(path, tga); }

bool PlanTextureLoad(PMmaterial& material, const std::wstring& path, bool tga) {
  return TexturePictureLoader::Plan(material, path, tga);
}

void GiveTexturePicture(PMmaterial& material, const TexturePicture& picture, const std::wstring& path) {
  material.ClearImage();
  if (!picture.keepsPath) {
    // A TGA file: an image without path, as SetImage gives.
    if (picture.outcome != TexturePictureOutcome::Image) return;
    material.sourceImage = picture.source;
    material.glImage.SetForms(picture.forms);
    material.pixelCopy.SetForms(picture.forms);
    return;
  }
  switch (picture.outcome) {
    case TexturePictureOutcome::NoImage:
    case TexturePictureOutcome::NoBitmap:
      return;
    case TexturePictureOutcome::NoPixelMemory:
      material.texturePath = path;
      return;
    case TexturePictureOutcome::Undecodable:
    case TexturePictureOutcome::Image:
      material.texturePath = path;
      material.sourceImage = picture.source;
      material.glImage.SetForms(picture.forms);
      material.pixelCopy.SetForms(picture.forms);
      return;
  }
}

void DecodePlannedTextureLoads() {
  TextureLoadScope* scope = TextureLoadScope::Current();
  if (!scope || scope->mode() != TextureLoadScope::Mode::Planned) return;
  const ImportBudget* budget = CurrentImportBudget();
  if (budget && budget->exhausted()) return;
  scope->DecodePlanned();
}
