/*
 * Walks every part of a sheet and then its groups, stopping at the first broken rule and returning
 * it as a gtest failure. CheckPattern checks each part's back pointer to the sheet and hands the
 * part to CheckPart with one set of faces shared by all parts, so a face in two parts is caught.
 * CheckGroups then checks the group links across every element on the sheet.
 */
#include "support/PatternChecker.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"

namespace tvtest {

namespace {

bool Finite(const Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

::testing::AssertionResult CheckPart(const TKpart& part, std::size_t index,
                                     std::set<const PMface*>& seenFaces) {
  auto fail = [&]() { return ::testing::AssertionFailure() << "part " << index << ": "; };
  // Maps each pattern edge of the part to how many of its corners name it. After all faces are
  // walked, each count is checked against one for an outline record or two for a fold record.
  std::map<const TKedge*, int> uses;
  for (const TKedge* e : part.edges) {
    if (!e || !e->halfedgeA) return fail() << "pattern edge without half-edge A";
    if (uses.count(e)) return fail() << "pattern edge listed twice";
    uses[e] = 0;
  }
  std::size_t corners = 0;
  for (const PMface* f : part.faces) {
    if (!f) return fail() << "null face";
    // seenFaces spans every part checked so far, so a face listed twice in one part, or in two
    // parts, fails here.
    if (!seenFaces.insert(f).second) return fail() << "face appears in two parts or twice";
    if (f->part != &part) return fail() << "face does not point back at its part";
    for (const PMhalfedge* h : f->corners) {
      ++corners;
      if (!Finite(h->pos2d)) return fail() << "corner position is not finite";
      if (!Finite(h->flap.outer1) || !Finite(h->flap.outer2))
        return fail() << "flap corner is not finite";
      const TKedge* e = h->tkedge;
      if (!e || !uses.count(e)) return fail() << "corner without a pattern edge of its part";
      if (h->partner) {
        const PMhalfedge* p = h->partner;
        if (p->partner != h) return fail() << "pattern partners are not mutual";
        if (h->twin != p) return fail() << "pattern partner is not the twin";
        if (!p->face || p->face->part != &part) return fail() << "fold partner lies in another part";
        if (p->tkedge != e) return fail() << "the two sides of a fold have different records";
        // The record may name the two sides in either order, so both assignments are accepted.
        const bool ab = e->halfedgeA == h && e->halfedgeB == p;
        const bool ba = e->halfedgeA == p && e->halfedgeB == h;
        if (!ab && !ba) return fail() << "fold record does not cover its two corners";
      } else {
        if (e->halfedgeA != h || e->halfedgeB) return fail() << "outline corner's record is not its own";
      }
      ++uses[e];
    }
  }
  // Faces of a hidden object join no part; its parts keep their pattern edges on them.
  auto onHiddenFace = [](const PMhalfedge* h) {
    return h && h->face && !h->face->part && h->face->object && !h->face->object->visible;
  };
  for (const auto& [e, n] : uses) {
    if (n == 0 && onHiddenFace(e->halfedgeA) && (!e->halfedgeB || onHiddenFace(e->halfedgeB))) continue;
    // A fold record must be named by exactly its two corners and an outline record by its one. Any
    // other count means a corner outside the part names it, or no corner does.
    const int expected = e->halfedgeB ? 2 : 1;
    if (n != expected) return fail() << "pattern edge covers corners outside the part";
  }
  (void)corners;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult CheckGroups(const TKsheet& sheet) {
  std::set<const TKelement*> elements;
  for (const TKpart* p : sheet.parts) elements.insert(p);
  for (const TKstring* t : sheet.texts) elements.insert(t);
  for (const TKimage* i : sheet.imagesAbove) elements.insert(i);
  for (const TKimage* i : sheet.imagesBelow) elements.insert(i);
  // Building a set from the group list and comparing sizes detects a group pointer listed twice.
  std::set<const TKgroup*> groups(sheet.groups.begin(), sheet.groups.end());
  if (groups.size() != sheet.groups.size())
    return ::testing::AssertionFailure() << "a group is listed twice";
  for (const TKgroup* g : sheet.groups) elements.insert(g);
  std::set<const TKelement*> members;
  for (const TKgroup* g : sheet.groups) {
    for (const TKelement* c : g->children) {
      if (!elements.count(c)) return ::testing::AssertionFailure() << "group member not on the sheet";
      // Each member's parent is checked here, so later finding an element in members means the
      // group naming it as a child is its parent.
      if (c->parent != g) return ::testing::AssertionFailure() << "group member's parent is another";
      if (!members.insert(c).second)
        return ::testing::AssertionFailure() << "element is a member of two groups";
    }
  }
  for (const TKelement* e : elements) {
    if (e->parent && !groups.count(e->parent))
      return ::testing::AssertionFailure() << "parent group not on the sheet";
    // Together with the member check above, an element that names a parent must appear among that
    // parent's children.
    if (e->parent && !members.count(e))
      return ::testing::AssertionFailure() << "element names a parent that does not hold it";
    // Walking up must end within the number of groups.
    const TKelement* up = e;
    std::size_t steps = 0;
    while (up->parent) {
      up = up->parent;
      // Without a cycle, a walk up visits each group at most once, so taking more steps than there
      // are groups means a loop.
      if (++steps > sheet.groups.size())
        return ::testing::AssertionFailure() << "groups are nested in a cycle";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult CheckPattern(const TKsheet& sheet) {
  std::set<const PMface*> seenFaces;
  for (std::size_t i = 0; i < sheet.parts.size(); ++i) {
    const TKpart* p = sheet.parts[i];
    if (!p) return ::testing::AssertionFailure() << "null part";
    if (p->sheet != &sheet) return ::testing::AssertionFailure() << "part " << i << " names another sheet";
    auto r = CheckPart(*p, i, seenFaces);
    if (!r) return r;
  }
  // Groups are checked only after every part has passed.
  return CheckGroups(sheet);
}

}  // namespace tvtest
