#pragma once
// The program's string table: texts by numeric id, Japanese, with English where one exists.
#include <string>

// The Japanese text of `id`; empty when the table has no such entry.
std::wstring LoadResString(unsigned id);
// The English text of `id` where the table has one, else the Japanese text.
std::wstring LoadResStringEnglish(unsigned id);
// True when the table has an entry for `id`.
bool HasResString(unsigned id);

struct StringTableEntry {
  unsigned id;
  const wchar_t* japanese;
  const wchar_t* english;  // null when there is no English text
};
// All entries, sorted by id.
const StringTableEntry* StringTableBegin();
const StringTableEntry* StringTableEnd();
