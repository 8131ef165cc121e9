#pragma once
// File names are bytes on Linux and not always UTF-8: a Windows archive unpacks Shift-JIS names.
// The program holds paths as std::wstring. A byte that is not part of a valid UTF-8 sequence is
// held as the code point U+DC00 + byte (U+DC80 to U+DCFF: lone surrogates, which no decoded
// text contains), and WideToUtf8 writes such a code point back as its byte, so the name reaches
// the system exactly as it came, whichever road it took (the command line, the file dialog, a
// drop, the settings file). Such a path is shown through its display form and written into the
// settings file through its stored form.

#include <string>
#include <string_view>

// The bytes of a file name as the program's path text; WideToUtf8 gives the same bytes back.
std::wstring FileNameToWide(std::string_view bytes);

// True when the path holds bytes that are not UTF-8: it cannot be shown or stored as it is.
bool HasUndecodedBytes(const std::wstring& path);

// The path as it can be shown: a UTF-8 name as it is. Otherwise GLib's display form of the name
// (which follows G_FILENAME_ENCODING); where that can only replace bytes, each part of the path
// that is not UTF-8 is read as Shift-JIS (code page 932, the code page of the Japanese Windows
// that such names come from) when all of it converts, and the rest as GLib shows it.
std::wstring FileNameForDisplay(const std::wstring& path);

// The path as text for the settings file, which holds UTF-8 text only: a UTF-8 path as it is;
// otherwise (and for a path that itself starts with "file:") a "file://" address whose %XX
// escapes hold the bytes. FileNameFromStoredText reads both forms back to the same path.
std::wstring FileNameToStoredText(const std::wstring& path);
std::wstring FileNameFromStoredText(const std::wstring& text);

// The local file that a "file:" address names (a dropped file's), as a path; empty when the
// address names no local file (another scheme, another host, a broken escape).
std::wstring FileNameFromUri(std::string_view uri);

// True when the system refuses the path as too long (the whole path, or one of its names).
bool IsFileNameTooLong(const std::wstring& path);
// The message that a file name cannot be used here, naming it (`name` as it is to be shown).
std::wstring UnusableFileNameMessage(const std::wstring& name);
// The message that a file cannot be saved under a name this long, naming it.
std::wstring TooLongToSaveMessage(const std::wstring& name);
