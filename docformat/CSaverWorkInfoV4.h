#pragma once
// Writer of binary documents of sub-version 6: the records of CSaverWorkInfoV3 with UTF-16
// strings, every part's name, the pattern groups and the auto-merge option of flaps.

#include "docformat/CSaverWorkInfoV3.h"

class CSaverWorkInfoV4 : public CSaverWorkInfoV3 {
 public:
  CSaverWorkInfoV4(const std::wstring& path, PMdoc* doc);

  int Save();
  bool Encode(std::string& bytes);

  // The member count and each member's element number. A member without a number (not on the
  // sheet) is reported and left out.
  void WriteGroup(TKgroup* group);
};

// Writes `doc` to `path` as sub-version 6: 0 written, 1 not written (then `error`, when given,
// says why).
int SaveWorkInfoV4(const std::wstring& path, PMdoc* doc, std::string* error = nullptr);
