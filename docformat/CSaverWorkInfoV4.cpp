/*
 * Writes binary documents of sub-version 6. Encode lays out in memory the header, the model, the
 * sheet with its groups, the settings and an end marker. Save hands the finished bytes to Store,
 * which checks them by reading them back and then writes the file. Groups refer to their members
 * by element numbers, so every group is numbered before any group is written.
 */
#include "docformat/CSaverWorkInfoV4.h"

#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "core/pattern/Flaps.h"
#include "core/pattern/TKsheet.h"
#include "platform/UiServices.h"
#include "platform/codepage.h"

CSaverWorkInfoV4::CSaverWorkInfoV4(const std::wstring& path, PMdoc* doc) : CSaverWorkInfoV3(path, doc, 6) {}

int SaveWorkInfoV4(const std::wstring& path, PMdoc* doc, std::string* error) {
  CSaverWorkInfoV4 saver(path, doc);
  const int result = saver.Save();
  if (error) *error = saver.error();
  return result;
}

int CSaverWorkInfoV4::Save() {
  m_error.clear();
  std::string bytes;
  if (!Encode(bytes)) {
    // Encode returns false only when the document or its model is missing, so that is the only
    // reason given here.
    m_error = "there is no document to write";
    return kFailed;
  }
  return Store(bytes);
}

bool CSaverWorkInfoV4::Encode(std::string& bytes) {
  if (!m_doc || !m_doc->model) return false;
  m_out = tvd::ByteWriter();
  NumberElements();
  // The element numbers and the counter restart on each Encode, so a second save numbers elements
  // from 1 again.
  m_elementNumbers.clear();
  m_counter = 0;
  FixCodePage();
  TKsheet* sheet = m_doc->sheet;
  // Minor version 2 is written only when auto-merge is on and there is a sheet; only then does the
  // flag follow the settings.
  const int minorVersion = (g_autoMergeFlaps && sheet) ? 2 : 1;

  m_out.Raw(tvd::kVersionLine, tvd::kVersionLineLength);
  WriteInt(6);
  WriteInt(minorVersion);
  WriteInt(tvd::kWriterVersion);
  // m_key is zero while the product text is written, and it is set from the face count before the
  // key itself and every later string.
  m_key = 0;
  WriteString(tvd::kProductTextV6);
  m_key = tvd::StringKeyForFaceCount(m_doc->model->CountFaces(false));
  WriteInt(m_key);
  WriteString(tvd::kLocaleText);
  WriteString(tvd::CodePageText(m_codePage));

  // Reserved block.
  WriteInt(0);
  WriteBool(0);
  WriteBool(m_doc->showAuthorInfo);
  WriteString(L"");
  WriteInt(0);

  WriteModel();
  WriteBool(sheet != nullptr);
  if (sheet) {
    WriteSheetContent();
    // Groups are numbered after the sheet's elements, in list order, so a group that is a member
    // of another group has a number whatever the order.
    for (TKgroup* g : sheet->groups) m_elementNumbers[g] = ++m_counter;
    WriteInt(static_cast<int>(sheet->groups.size()));
    for (TKgroup* g : sheet->groups) WriteGroup(g);
  }
  WriteSettings();
  if (minorVersion == 2) WriteBool(g_autoMergeFlaps);
  WriteInt(tvd::kEndMarker);
  bytes = std::move(m_out.bytes());
  m_out = tvd::ByteWriter();
  m_elementNumbers.clear();
  return true;
}

void CSaverWorkInfoV4::WriteGroup(TKgroup* group) {
  std::vector<int> numbers;
  numbers.reserve(group->children.size());
  for (TKelement* member : group->children) {
    auto found = m_elementNumbers.find(member);
    if (found == m_elementNumbers.end()) {
      ShowMessage(L"Error: no element", MB_OK);
      continue;
    }
    numbers.push_back(found->second);
  }
  // The count written is the count of members found, so it always matches the numbers that follow.
  WriteInt(static_cast<int>(numbers.size()));
  for (int n : numbers) WriteInt(n);
}
