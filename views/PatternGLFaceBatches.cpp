// The faces of the pattern as arrays: their triangles, their ranges by drawing state, and the
// wash over the parts not selected.

#include "views/PatternGLBatches.h"

#include "core/mesh/PMface.h"
#include "core/mesh/PMhalfedge.h"
#include "core/pattern/TKsheet.h"

#include "views/PatternGLBatchBuilding.h"

using namespace pattern_gl_build;

void PatternGLBatches::BuildFaces(const TKsheet& sheet) {
  ++revision_;
  faces_.Clear();
  faceRecords_.clear();
  // Each part's vertices and faces are counted first, so that the arrays take their size once
  // (grown a vertex at a time they would be copied again and again, and fresh memory faulted in
  // at every step) and each part, on whichever thread, writes its own slice of them: the arrays
  // are the same whatever the number of threads.
  const std::size_t parts = sheet.parts.size();
  std::vector<std::size_t> vertexAt(parts + 1, 0), recordAt(parts + 1, 0);
  std::size_t faceTotal = 0;
  for (std::size_t pi = 0; pi < parts; ++pi)
    if (const TKpart* part = sheet.parts[pi]) faceTotal += part->faces.size();
  const unsigned threads = BuildThreads(faceTotal * 6);
  ForEachIndex(parts, threads, [&](std::size_t pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part) return;
    std::size_t vertices = 0, records = 0;
    for (const PMface* face : part->faces) {
      if (!face) continue;
      ++records;
      std::size_t n = 0;
      for (const PMhalfedge* c : face->corners) n += c != nullptr;
      if (n >= 3) vertices += 3 * (n - 2);
    }
    vertexAt[pi + 1] = vertices;
    recordAt[pi + 1] = records;
  });
  for (std::size_t pi = 0; pi < parts; ++pi) {
    vertexAt[pi + 1] += vertexAt[pi];
    recordAt[pi + 1] += recordAt[pi];
  }
  faceRecords_.resize(recordAt[parts]);
  PatternVertex* const out = faces_.Reserve(vertexAt[parts], toBuffers_);
  FaceRecord* const records = faceRecords_.data();
  ForEachIndex(parts, threads, [&](std::size_t pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part) return;
    std::size_t at = vertexAt[pi], record = recordAt[pi];
    const PMhalfedge* corners[3];
    for (const PMface* face : part->faces) {
      if (!face) continue;
      const int first = static_cast<int>(at);
      // Triangle fans, as the plain pass gives them.
      std::size_t n = 0;
      for (const PMhalfedge* c : face->corners) {
        if (!c) continue;
        if (n < 2) {
          corners[n++] = c;
          continue;
        }
        corners[2] = c;
        for (const PMhalfedge* v : corners)
          out[at++] = {F(part->x + v->pos2d.x), F(part->y + v->pos2d.y), 10.0f, F(v->u), F(v->v)};
        corners[1] = c;
      }
      records[record++] = {static_cast<int>(pi), first, static_cast<int>(at) - first, face->material,
                           face->highlighted, part->overlap};
    }
  });
  if (!faces_.Written()) made_ = false;
  facesMade_ = true;
  faceRangesMade_ = false;
}

void PatternGLBatches::BuildFaceRanges(const PatternSwitches& s) {
  ++revision_;
  faces_.ranges.clear();
  for (const FaceRecord& r : faceRecords_) {
    if (r.count == 0) continue;
    int state;
    if (r.highlighted || (s.checkCollision && r.overlapped))
      state = kStateEdit;
    else if (s.whiteFaces)
      state = kStateWhite;
    else
      state = r.material;
    if (!faces_.ranges.empty()) {
      PatternRange& last = faces_.ranges.back();
      if (last.part == r.part && last.state == state && last.first + last.count == r.first) {
        last.count += r.count;
        continue;
      }
    }
    faces_.ranges.push_back({r.part, state, GL_TRIANGLES, r.first, r.count});
  }
  facesKey_ = FacesKey(s);
  faceRangesMade_ = true;
}

void PatternGLBatches::BuildWash(const TKsheet& sheet) {
  ++revision_;
  wash_.Clear();
  if (facesMade_ && !faces_.released()) {
    // The wash draws the faces of the parts not selected as the faces pass has them (the same
    // fan triangles at the same depth): their vertices are copied, a part's run at a time,
    // rather than read from the pattern again.
    wash_.vertices.reserve(faces_.vertices.size());
    std::size_t r = 0;
    while (r < faceRecords_.size()) {
      const int pi = faceRecords_[r].part;
      std::size_t end = r;
      while (end < faceRecords_.size() && faceRecords_[end].part == pi) ++end;
      const TKpart* part = sheet.parts[static_cast<std::size_t>(pi)];
      const int first = faceRecords_[r].first;
      const int last = faceRecords_[end - 1].first + faceRecords_[end - 1].count;
      if (!part->selected && last > first) {
        wash_.Mark(pi, 0, GL_TRIANGLES);
        wash_.vertices.insert(wash_.vertices.end(), faces_.vertices.begin() + first, faces_.vertices.begin() + last);
        wash_.Close();
      }
      r = end;
    }
    washMade_ = true;
    return;
  }
  std::vector<const PMhalfedge*> corners;
  for (std::size_t pi = 0; pi < sheet.parts.size(); ++pi) {
    const TKpart* part = sheet.parts[pi];
    if (!part || part->selected) continue;
    for (const PMface* face : part->faces) {
      if (!face) continue;
      corners.clear();
      for (const PMhalfedge* c : face->corners)
        if (c) corners.push_back(c);
      auto push = [&](const PMhalfedge* c) {
        wash_.Push({F(part->x + c->pos2d.x), F(part->y + c->pos2d.y), 10.0f, F(c->u), F(c->v)});
      };
      // Each face as the fan of triangles the renderer cuts its polygon into, so the whole wash
      // goes out in one draw.
      wash_.Mark(static_cast<int>(pi), 0, GL_TRIANGLES);
      for (std::size_t i = 1; i + 1 < corners.size(); ++i)
        for (const PMhalfedge* c : {corners[0], corners[i], corners[i + 1]}) push(c);
      wash_.Close();
    }
  }
  washMade_ = true;
}

std::uint64_t PatternGLBatches::FacesKey(const PatternSwitches& s) {
  return (s.whiteFaces ? 1u : 0u) | (s.checkCollision ? 2u : 0u);
}
