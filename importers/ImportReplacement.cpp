/*
 * Copies onto a new document what the current one has set: the model's turn and its face and
 * texture flips, then display options, line styles, paper and path.
 */
#include "importers/ImportReplacement.h"

#include <algorithm>

#include "core/PMdoc.h"
#include "core/mesh/ModelEdits.h"
#include "core/mesh/ModelRotation.h"
#include "core/mesh/PMmodel.h"

void MatchCurrentDocument(PMdoc& newDoc, const PMdoc& current) {
  if (newDoc.model && current.model) {
    const PMmodel& old = *current.model;
    // The new vertices are turned by the old orientation about the old model's centre, so both
    // models sit the same way.
    RotateModelVertices(newDoc.model, old.orientation.m, old.center);
    if (old.facesFlipped) FlipFaces(*newDoc.model, false);
    if (old.uFlipped) FlipTextureAxis(*newDoc.model, 'u');
    if (old.vFlipped) FlipTextureAxis(*newDoc.model, 'v');
    // Called after the turn and the flips, so the box is taken from the final vertices.
    newDoc.model->UpdateBoundingBox();
  }
  // These are copied even when either document has no model.
  newDoc.bDrawFlap = current.bDrawFlap;
  newDoc.bDrawNumber = current.bDrawNumber;
  newDoc.bDrawAngle = current.bDrawAngle;
  newDoc.bEdgeIdReverse = current.bEdgeIdReverse;
  newDoc.bCullEdge = current.bCullEdge;
  newDoc.iAngleEps = current.iAngleEps;
  newDoc.bDrawWhiteBkLine = current.bDrawWhiteBkLine;
  newDoc.iYamaLineType = current.iYamaLineType;
  newDoc.iTaniLineType = current.iTaniLineType;
  newDoc.iCutLineType = current.iCutLineType;
  newDoc.iEdgeNumberFontSize = current.iEdgeNumberFontSize;
  std::copy(current.mountainDash, current.mountainDash + 6, newDoc.mountainDash);
  std::copy(current.valleyDash, current.valleyDash + 6, newDoc.valleyDash);
  newDoc.overlapPaint = current.overlapPaint;
  newDoc.defaultFlapWidth = current.defaultFlapWidth;
  newDoc.paper = current.paper;
  newDoc.path = current.path;
  newDoc.readFromDocument = current.readFromDocument;
  newDoc.patternScale = current.patternScale;
}
