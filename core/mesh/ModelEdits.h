#pragma once
// Whole-model edits of the editing commands and the orientation wizard, the operation that
// attaches one pattern part to another along an edge, and two routines for RGB pixel buffers.
// Pushing undo entries is the caller's business.

class PMmodel;
class PMobject;
class PMhalfedge;
class TKsheet;
struct RGBImage;

// Mirrors the model across the plane through the origin normal to 'x', 'y' or 'z' (any other
// character only reverses the faces), keeping every face facing outwards: its corners are
// reversed so fold senses stay. Updates normals, plane constants, centroids, edges and the box.
void Mirror(PMmodel& model, char axis);

// Reverses every face (with `visibleOnly`, of the visible objects only) and rebuilds their
// edges; edge designations are carried over to the new edges, edge numbers and mirror links
// are not. Toggles the model's faces-flipped flag. Only while the document has no pattern: the
// pattern's edge records would still refer to the old edges.
void FlipFaces(PMmodel& model, bool visibleOnly);

// 'u' or 'v': toggles that flip flag of the model and replaces that coordinate of every corner
// by 1 - value. Any other character changes nothing.
void FlipTextureAxis(PMmodel& model, char axis);

// Texture coordinates of every corner from its place on the sheet of the model's document (the
// installed document when the model has none): (sheet position - sheet box origin) / box size,
// with one common divisor max(width, height) when `keepAspect` is set. Every face's material
// becomes 0. Faces shown by no part get (0, 0). Nothing without a sheet.
void SetTextureCoordsFromPattern(PMmodel& model, bool keepAspect);

// Moves copies of every other object into the first one and deletes the others; the first
// keeps its name and flags. Mirror links are kept between the copies. Nothing without objects.
void MergeObjects(PMmodel& model);

// Clears the mirror links pointing at the object's edges, removes the object from the model
// and deletes it. The caller removes any pattern parts showing its faces first.
void DeleteObject(PMmodel& model, PMobject* object);

// Moves the part across the corner's edge onto the corner's part by a similarity that puts the
// twin's edge onto this corner's edge, merges it into this part (faces and pattern edges) and
// makes the two corners pattern partners. Nothing when the corner has no twin, both faces lie
// in the same part, or either part is not on the sheet.
void AttachPartToEdge(TKsheet& sheet, PMhalfedge* corner);

// Turns a buffer of width x height pixels of 3 bytes (no row padding) upside down in place.
void FlipRGB24Vertical(int width, int height, unsigned char* pixels);
void FlipRGBImageVertical(RGBImage& image);
// Nearest-neighbour resampling of a 3-byte-per-pixel buffer; with `flipVertically` the target
// rows come in reverse order. Nothing for a side that is not positive.
void ResampleRGB24Nearest(int sourceWidth, int sourceHeight, const unsigned char* source,
                          int targetWidth, int targetHeight, unsigned char* target,
                          bool flipVertically);
