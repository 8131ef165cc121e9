#pragma once
// "tvdtool import FILE": reads a foreign model file the way the import does (the loader chosen
// by its extension, then the clean-up of its kind) and prints what came out as one JSON object.

#include <ostream>
#include <string>

namespace tvdtool {

// Runs the sub-command; returns the process exit status (0 imported, 1 not).
int RunImport(const std::wstring& path, std::ostream& out);

}  // namespace tvdtool
