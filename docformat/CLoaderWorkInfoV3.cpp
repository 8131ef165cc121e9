/*
 * Reads documents of sub-versions 4 and 5 by passing each call to a sub-version 6 reader built in
 * their older layout.
 */
#include "docformat/CLoaderWorkInfoV3.h"

CLoaderWorkInfoV3::CLoaderWorkInfoV3(const std::wstring& path, PMdoc* doc, bool append)
    : m_reader(path, doc, append, CLoaderWorkInfoV4::Layout::kSubVersions4And5) {}

CLoaderWorkInfoV3::~CLoaderWorkInfoV3() = default;

int CLoaderWorkInfoV3::Load() { return m_reader.Load(); }

int CLoaderWorkInfoV3::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
  return m_reader.LoadFromMemory(data, size);
}

// Each call builds its own loader, so no reader state carries over from one file to the next.
int LoadWorkInfoV3(const std::wstring& path, PMdoc* doc, bool append) {
  CLoaderWorkInfoV3 loader(path, doc, append);
  return loader.Load();
}
