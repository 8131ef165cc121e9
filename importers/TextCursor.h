#pragma once
// Text read by words, the rest of a line and whole lines, from a file or from memory: the
// stream reader (see TextStream.h), under the name the readers of text in memory use.

#include <string_view>

#include "importers/TextStream.h"

using TextCursor = TextStream;

// The name in a rest of line: from its second character on (the separator after the keyword
// skipped), as the model formats store names.
inline std::string_view NameFromRest(std::string_view rest) { return rest.size() >= 2 ? rest.substr(1) : std::string_view(); }
