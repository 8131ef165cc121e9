#pragma once
// Steps run on a whole document after reading, importing or unfolding it: default and unique
// names, the clean-up of an imported model with its report, part names from their objects,
// grouping and ungrouping of the selected sheet elements, and whether the imported model file
// has changed since the import. Each takes the document it works on; messages go through
// UiServices.

class PMdoc;

// Bounding box, default names of unnamed objects ("オブジェクト-1", ...) and materials
// ("パターン-1", ...), object names made unique with "-2", "-3", ..., and the corner shades
// (the vertices' corner lists must be current).
void MakeNamesUnique(PMdoc& doc);

// The characters MakeNamesUnique may add to a name ("-" and the digits of any int): a name that
// has this much room beyond its length is made unique in place, without a copy.
inline constexpr unsigned kNameSuffixRoom = 12;

// Removes corners closer than size x 1e-4 to their kept neighbour, faces left with fewer than
// three corners or with an area below size² x 1e-8, vertices no face uses and objects without
// faces, rebuilds the vertices' corner lists and the edges, and tells the user what it removed.
// With `warnManyFaces` a model of more than 500 faces also gets the many-faces warning (unless
// the user switched it off through its check box).
void CleanUpModel(PMdoc& doc, bool warnManyFaces);

// The largest magnitude of a vertex coordinate in an imported model: a thousandth of what
// documents hold (readers refuse numbers beyond 1e15), so that the plane constants, boxes and
// unfolded pattern computed from the model stay within what a document can hold.
inline constexpr double kMaxImportedCoordinate = 1e12;

// The numbers of a freshly imported model, before its clean-up: texture coordinates that are
// not finite become 0, and those beyond kMaxImportedCoordinate are wrapped into 0..1 (textures
// repeat, so the face shows the same). Returns false, changing nothing else, when a vertex that
// a face uses has a coordinate that is not finite or beyond kMaxImportedCoordinate: such a model
// cannot be cleaned up, unfolded or stored.
bool BringImportedNumbersIntoRange(PMdoc& doc);

// Names every part after its source object: "name" when the object has one part, "name-1",
// "name-2", ... in sheet order when it has several. Parts without a source object in the model
// keep their names.
void NamePartsFromObjects(PMdoc& doc);

// Puts the selected elements into a new top-level group (taking each out of the group that
// held it before) and selects the group. Nothing without a sheet.
void GroupSelection(PMdoc& doc);

// Dissolves every selected group: its members go to the group's own parent (top level for a
// top-level group) and are selected. Nothing without a sheet.
void UngroupSelection(PMdoc& doc);

// True when the imported model file exists, is not a ".tvd" document, and was modified after
// the time the document recorded at import.
bool IsSourceModelNewer(const PMdoc& doc);
