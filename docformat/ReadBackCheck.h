#pragma once
// Whether a binary document reads back as the document it was written from. The writers run
// this on the bytes they are about to store and write nothing that fails it: a number the
// reader refuses, a corner reference the reader would resolve to another corner, a corner ring
// the reader would link in another order.

#include <string>

class PMdoc;

namespace tvd {

// Reads `bytes` (a whole binary document of sub-version 4, 5 or 6) into a scratch document,
// with the settings read and dropped and no process-wide option changed, and compares it with
// `written` by ReadBackDifference. Empty when it reads back; else what went wrong. Sets the
// index fields of `written` as the writers do, and the working numbers of its corners.
std::string CheckReadsBack(const std::string& bytes, PMdoc& written);

// The first difference between `written` and `read` in what a binary document stores of the
// model and the pattern: objects, their visibility and vertices; faces with their material
// (one outside the material list reads as the default material), normal, plane constant and
// part; corners in ring order with their vertex, texture coordinates, pattern position (on the
// sheet, where the reader may move a part's origin), flap and edge; edges with their corners,
// vertices, designation and subdivision mark; twins and pattern partners; the pattern edges
// that cover each corner with their two flags; the numbers of parts, texts, pictures, groups
// and materials. Empty when there is none. Names, colours and images are not compared (the
// older sub-versions store names in a code page). Sets the index fields of objects, vertices,
// faces and parts, and the working numbers of corners, in both documents. Without `groupsStored` (sub-versions 4 and 5) the groups
// are not counted.
std::string ReadBackDifference(PMdoc& written, PMdoc& read, bool groupsStored = true);

}  // namespace tvd
