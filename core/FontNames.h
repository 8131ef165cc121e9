#pragma once
// The face names of the installed fonts, collected once when the main window is created; the
// text tools offer them and the missing-font replacement compares text fonts with them exactly.
#include <string>
#include <vector>

extern std::vector<std::wstring> g_fontNames;

// The family names of the installed fonts that can set the texts of a document: fonts that
// cover the Latin letters or Japanese kana and kanji, and symbol fonts. Fonts made only for
// another script (Greek, Cyrillic, ...) are left out, as the font list always did. In the
// order fontconfig reports them, each family once.
std::vector<std::wstring> InstalledFontFaces();

// The rule above for one font: its coverage of U+0041..U+005A and U+0061..U+007A (all of them),
// of U+3042 and U+4E00 (both), and whether it is a symbol font.
bool FontFaceListed(bool coversLatin, bool coversJapanese, bool symbol);
