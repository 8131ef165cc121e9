#pragma once
// A sheet's parts cut into runs of their faces, for work done part by part on several threads:
// a part of a million faces is shared out as the parts of many small ones are. A part's runs
// follow one another in the order of its faces, and the parts' in theirs.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/pattern/TKelement.h"

struct FaceRun {
  std::size_t part;      // its place among the parts
  std::size_t from, to;  // its faces (or other items), [from, to) of part->faces
};

// The runs of at most `perRun` of the items count(part) gives of every part that is not null
// (one empty run for a part without any); `total`, when given, is set to the items of all of them.
template <class Count>
std::vector<FaceRun> RunsOf(const std::vector<TKpart*>& parts, Count count, std::size_t perRun,
                            std::size_t* total = nullptr) {
  std::vector<FaceRun> runs;
  std::size_t all = 0;
  perRun = std::max<std::size_t>(perRun, 1);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i]) continue;
    const std::size_t n = count(*parts[i]);
    all += n;
    for (std::size_t from = 0; from == 0 || from < n; from += perRun) runs.push_back({i, from, std::min(n, from + perRun)});
  }
  if (total) *total = all;
  return runs;
}

// The runs of at most `facesARun` faces of every part that is not null (one empty run for a part
// without faces); `faces`, when given, is set to the faces of all of them.
inline std::vector<FaceRun> FaceRunsOf(const std::vector<TKpart*>& parts, std::size_t facesARun,
                                       std::size_t* faces = nullptr) {
  return RunsOf(parts, [](const TKpart& part) { return part.faces.size(); }, facesARun, faces);
}
