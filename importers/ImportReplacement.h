#pragma once
// What a freshly read model takes from the document it is to replace, before it is unfolded
// against that document's layout: the current model's orientation (its vertices turned about
// the current model's centre, faces and texture axes flipped as the current model's are) and
// the current document's display options, line styles, paper, document path, generation flag
// and pattern scale.

class PMdoc;

// `current` is left unchanged; `newDoc` must have a cleaned-up model.
void MatchCurrentDocument(PMdoc& newDoc, const PMdoc& current);
