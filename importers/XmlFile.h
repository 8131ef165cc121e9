#pragma once
// XML model files read through tinyxml2: the whole file, from its UTF-8 path, with a size cap.
// tinyxml2 refuses documents nested deeper than its element depth limit instead of recursing
// without bound.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tinyxml2.h>

// False when the file cannot be read or is not well-formed XML. Entities are processed as the
// document was made (tinyxml2's default processes them). The file's bytes are charged to the
// import budget's text held before they are read, and the parsed document's elements and
// attributes (counted on the bytes: each '<' and '=' may make one) before it is parsed; the
// parser's own copy of the bytes takes the place of ours.
bool LoadXmlFile(const std::wstring& path, tinyxml2::XMLDocument& doc);
bool ParseXml(const char* data, std::size_t size, tinyxml2::XMLDocument& doc);

// The element's text ("" when none) and an attribute ("" when missing).
std::string_view XmlText(const tinyxml2::XMLElement* e);
std::string_view XmlAttribute(const tinyxml2::XMLElement* e, const char* name);

// True when `path` (after MakeAbsolute and without following links) lies inside `folder`.
bool PathIsInside(const std::wstring& path, const std::wstring& folder);

// The text of an element of a document parsed without entity processing, with its character
// references and the five predefined entities replaced (a CDATA section is taken as it stands).
// False when it refers to any other entity: tinyxml2 reads no document type, so such a
// reference stays unresolved. An '&' that starts no reference stays an '&'.
bool ResolvedXmlText(const tinyxml2::XMLElement* e, std::string& text);

// What a file link of a model names, as the file system sees it (links followed): a regular
// file, nothing (no such file or folder), or something else (a folder, a device, a FIFO, a file
// that cannot be looked at).
enum class LinkedFile { Regular, Missing, Other };
LinkedFile ExamineLinkedFile(const std::wstring& path);

// A link that is a URL ("scheme://...", blanks before it skipped), not a file name.
bool IsUrl(std::string_view link);
