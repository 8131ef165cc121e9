#pragma once
// "tvdtool import FILE [--unfold OUT.tvd]": reads a foreign model file the way the import does
// (the loader chosen by its extension, then the clean-up of its kind) and prints what came out
// as one JSON object. With --unfold the model, so read and cleaned up, is unfolded as a new
// document with that document's own settings and written to OUT.tvd as sub-version 6, so that
// the whole road from a model file to a document can be scripted.

#include <ostream>
#include <string>

namespace tvdtool {

// Runs the sub-command; returns the process exit status: 0 imported (and, with `unfoldTo` not
// empty, unfolded and written), 1 not.
int RunImport(const std::wstring& path, std::ostream& out, const std::wstring& unfoldTo = std::wstring());

// The sub-command's arguments after "import": FILE [--unfold OUT.tvd]. 2 for a wrong use.
int RunImportCommand(int argc, char** argv, std::ostream& out);

}  // namespace tvdtool
