#pragma once
// Link between the material's data side and its OpenGL side: the data side (which links without
// OpenGL) releases textures through this hook, which the GL side installs the first time it
// creates a texture. A material can only hold a texture after that, so an empty hook with a
// texture id other than -1 never happens.

class PMmaterial;

namespace material_detail {
using DeleteTextureFn = void (*)(PMmaterial&);
// Installed by the GL side; null until then.
extern DeleteTextureFn g_deleteTexture;
}  // namespace material_detail
