/*
 * Looks up texts by id with a binary search over the compiled-in table. Every accessor goes
 * through Find, so they all share its handling of ids that are missing.
 */
#include "platform/StringTable.h"

#include <algorithm>

namespace {
// res/StringTable.inc: one `{id, L"日本語", L"English" or nullptr},` line per entry, sorted by id.
const StringTableEntry kEntries[] = {
#include "res/StringTable.inc"
};

const StringTableEntry* Find(unsigned id) {
  auto end = std::end(kEntries);
  // lower_bound needs kEntries sorted by id. With a duplicate id the first entry wins, and an
  // absent id lands on a larger id or on the end, which the check that follows rejects.
  auto it = std::lower_bound(std::begin(kEntries), end, id,
                             [](const StringTableEntry& e, unsigned v) { return e.id < v; });
  return (it != end && it->id == id) ? it : nullptr;
}
}  // namespace

std::wstring LoadResString(unsigned id) {
  const StringTableEntry* e = Find(id);
  return e ? std::wstring(e->japanese) : std::wstring();
}

std::wstring LoadResStringEnglish(unsigned id) {
  const StringTableEntry* e = Find(id);
  if (!e) return {};
  return e->english ? std::wstring(e->english) : std::wstring(e->japanese);
}

bool HasResString(unsigned id) { return Find(id) != nullptr; }

const StringTableEntry* StringTableBegin() { return std::begin(kEntries); }
const StringTableEntry* StringTableEnd() { return std::end(kEntries); }
