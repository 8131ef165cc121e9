#pragma once
// Conversions between the program's text (std::wstring, one code point per element) and the
// byte encodings found in files and libraries: UTF-8, UTF-16LE and Windows code pages.
// Nothing here fails: bytes that do not convert become U+FFFD, characters that do not
// convert become '?'.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The code page taken wherever a file or the system is said to use "the system ANSI code page".
constexpr unsigned kSystemAnsiCodePage = 932;
constexpr unsigned kCodePageUtf8 = 65001;

// The code points U+DC80 to U+DCFF, which hold the bytes of a file name that are not UTF-8
// (platform/FileNames.h), are written as those bytes; other lone surrogates as U+FFFD.
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);

// True for the code pages this layer converts: 932, 936, 949, 950, 1250-1258 and 65001.
bool IsSupportedCodePage(unsigned codePage);
// Bytes in `codePage` to text; an unsupported code page is read as 1252.
std::wstring MultiByteToWide(unsigned codePage, const char* data, std::size_t length);
std::wstring MultiByteToWide(unsigned codePage, const std::string& bytes);
// Text to bytes in `codePage`; an unsupported code page is written as 1252.
std::string WideToMultiByte(unsigned codePage, const std::wstring& text);

// UTF-16LE bytes (an odd last byte is ignored) to text, surrogate pairs joined; lone
// surrogates become U+FFFD.
std::wstring Utf16LeToWide(const std::uint8_t* data, std::size_t byteLength);
std::vector<std::uint8_t> WideToUtf16Le(const std::wstring& text);
// The UTF-16 code units of the text (characters beyond U+FFFF as surrogate pairs).
std::u16string WideToUtf16(const std::wstring& text);
std::wstring Utf16ToWide(const std::u16string& text);

// Compares two texts by their UTF-16 code units, as the sorting of names must: <0, 0, >0.
int CompareUtf16(const std::wstring& a, const std::wstring& b);

// True when `byte` starts a two-byte character of code page 932 (0x81-0x9F and 0xE0-0xFC): the
// byte after it belongs to the same character, even when it looks like '[', '{' or '\'.
inline bool IsCp932LeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(const char* data, std::size_t length);
