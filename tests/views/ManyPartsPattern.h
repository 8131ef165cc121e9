#pragma once
// A pattern of many parts for the tests of the 2D view's arrays, and what tells two sets of
// arrays apart.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/PMdoc.h"
#include "core/Settings.h"
#include "core/mesh/PMhalfedge.h"
#include "core/mesh/WorkerThreads.h"
#include "core/pattern/TKedge.h"
#include "core/pattern/TKsheet.h"
#include "support/DocBuilder.h"
#include "support/PatternBuilder.h"
#include "views/PatternGLBatches.h"

namespace viewtest {

// The arrays made on `threads` threads, with a fresh set of batches each time.
struct MadeOnThreads {
  explicit MadeOnThreads(int threads) { SetWorkerThreadLimit(static_cast<unsigned>(threads), 1); }
  ~MadeOnThreads() { SetWorkerThreadLimit(0); }
};

template <class V>
std::string Differences(const PatternBatch<V>& a, const PatternBatch<V>& b) {
  std::string out;
  if (a.vertices.size() != b.vertices.size())
    out += " vertices " + std::to_string(a.vertices.size()) + " against " + std::to_string(b.vertices.size()) + ";";
  else if (!a.vertices.empty() && std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(V)))
    out += " vertex bytes differ;";
  if (a.ranges.size() != b.ranges.size()) {
    out += " ranges " + std::to_string(a.ranges.size()) + " against " + std::to_string(b.ranges.size()) + ";";
  } else {
    for (std::size_t i = 0; i < a.ranges.size(); ++i) {
      const PatternRange &x = a.ranges[i], &y = b.ranges[i];
      if (x.part != y.part || x.state != y.state || x.mode != y.mode || x.first != y.first || x.count != y.count) {
        out += " range " + std::to_string(i) + " differs;";
        break;
      }
    }
  }
  if (a.setsColour != b.setsColour || std::memcmp(a.lastColour, b.lastColour, sizeof a.lastColour))
    out += " last colour differs;";
  if (a.positionsOnly != b.positionsOnly ||
      (a.positionsOnly && std::memcmp(a.sharedColour, b.sharedColour, sizeof a.sharedColour)) || a.flat != b.flat ||
      (a.flat && std::memcmp(&a.sharedZ, &b.sharedZ, sizeof a.sharedZ)))
    out += " kept attributes differ;";
  return out;
}

inline std::string Differences(const PatternGLBatches& a, const PatternGLBatches& b) {
  std::string out;
  out += Differences(a.faces(), b.faces());
  out += Differences(a.wash(), b.wash());
  out += Differences(a.band(), b.band());
  out += Differences(a.flapFills(), b.flapFills());
  out += Differences(a.flapOutlines(), b.flapOutlines());
  out += Differences(a.lines(), b.lines());
  out += Differences(a.emphasis(), b.emphasis());
  const auto& ba = a.partBoxes();
  const auto& bb = b.partBoxes();
  if (ba.size() != bb.size() || (!ba.empty() && std::memcmp(ba.data(), bb.data(), ba.size() * sizeof(ba[0]))))
    out += " part boxes differ;";
  const auto& ga = a.flapGroups();
  const auto& gb = b.flapGroups();
  if (ga.size() != gb.size()) {
    out += " flap groups " + std::to_string(ga.size()) + " against " + std::to_string(gb.size()) + ";";
  } else {
    for (std::size_t i = 0; i < ga.size(); ++i)
      if (ga[i].fillBegin != gb[i].fillBegin || ga[i].fillEnd != gb[i].fillEnd ||
          ga[i].outlineBegin != gb[i].outlineBegin || ga[i].outlineEnd != gb[i].outlineEnd) {
        out += " flap group " + std::to_string(i) + " differs;";
        break;
      }
  }
  return out;
}

// Rows of 60 x 60 cells cut into parts of three cells, with flaps taken away here and there,
// hidden folds, square flap ends, outlines in many colours, dashed folds with white backing,
// overlapped and selected parts and an empty part (at index 37, taken out again before the
// document goes). With `oneColour` every flap outline and every line has one colour (no white
// backing), as most documents have them.
struct ManyPartsPattern {
  explicit ManyPartsPattern(bool oneColour = false) {
    SetSettingsToDefaults();
    tvtest::AddPartRowsPattern(*doc, 60, 3, 4.0, 1.0, 3.0);
    TKsheet& sheet = *doc->sheet;
    for (std::size_t i = 0; i < sheet.parts.size(); ++i) {
      TKpart* part = sheet.parts[i];
      part->overlap = i % 7 == 3;
      part->selected = i % 11 == 5;
      for (std::size_t e = 0; e < part->edges.size(); ++e) {
        TKedge* edge = part->edges[e];
        const bool flap = edge->lineType == TKedge::kFlapMountain || edge->lineType == TKedge::kFlapValley ||
                          edge->lineType == TKedge::kFlapNoFold;
        flaps += flap;
        if (flap && (i + e) % 13 == 0) {
          edge->lineType = TKedge::kCut;
          ++hidden;
        }
        if ((i + e) % 17 == 0) edge->foldHidden = true;
        if (flap && (i + e) % 5 == 0) edge->halfedgeA->flap.squareEnd = true;
        if (oneColour) {
          edge->halfedgeA->flap.color[2] = 0.25f;
          continue;
        }
        float* c = edge->halfedgeA->flap.color;
        c[0] = static_cast<float>(i % 3) / 2.0f;
        c[1] = static_cast<float>(e % 5) / 4.0f;
      }
    }
    empty->sheet = &sheet;
    sheet.parts.insert(sheet.parts.begin() + 37, empty);
    doc->iYamaLineType = kLineDashMountain;
    doc->iTaniLineType = kLineDashValley;
    doc->bDrawWhiteBkLine = !oneColour;
    doc->bDrawFlap = true;
  }
  ~ManyPartsPattern() {
    std::vector<TKpart*>& parts = doc->sheet->parts;
    parts.erase(parts.begin() + 37);
    delete empty;
    SetSettingsToDefaults();
  }
  ManyPartsPattern(const ManyPartsPattern&) = delete;
  ManyPartsPattern& operator=(const ManyPartsPattern&) = delete;

  // The sets of display switches that shape the passes differently.
  static std::vector<std::pair<const char*, PatternSwitches>> Cases() {
    PatternSwitches plain;
    plain.flaps = true;
    PatternSwitches neighbour = plain;
    neighbour.neighbourFill = true;
    neighbour.checkCollision = true;
    neighbour.depthTestOn = true;
    PatternSwitches band = plain;
    band.offsetFill = true;
    PatternSwitches emphasis = plain;
    emphasis.emphasize = emphasis.wash = true;
    emphasis.whiteFaces = true;
    return {{"plain", plain}, {"neighbour fill, overlaps", neighbour}, {"band", band}, {"emphasis", emphasis}};
  }

  std::unique_ptr<PMdoc> doc = tvtest::MakeDocument();
  tvtest::InstalledDocument installed{doc.get()};
  TKpart* empty = new TKpart(nullptr, nullptr);
  int flaps = 0, hidden = 0;
};

}  // namespace viewtest
