#pragma once
// STL models, binary or text, read as one object of separate triangles (no vertex is shared
// and no material is made). The entry first asks whether the file is binary, text or to be
// told apart automatically. Text is read as a stream of words; the triangles of a binary file
// must all fit the import budget before the first is made.

#include <cstddef>
#include <cstdint>
#include <string>

class PMdoc;
class PMmodel;

// Asks the format (dialog 338) and reads the file. 1 when the dialog is not closed with OK.
int ImportSTL(std::wstring path, PMdoc* doc);
int ImportSTLAscii(std::wstring path, PMdoc* doc);
int ImportSTLBinary(std::wstring path, PMdoc* doc);
// True when the file holds a byte of value 0 to 8 (binary); false for text and unreadable files.
bool IsBinarySTL(const std::wstring& path);
bool IsBinarySTL(const std::uint8_t* data, std::size_t size);

// The readers over bytes already in memory; `size` is the file's size. Statuses as the entries.
int LoadSTLBinary(const std::uint8_t* data, std::size_t size, PMmodel* model);
int LoadSTLAscii(const std::uint8_t* data, std::size_t size, PMmodel* model);
