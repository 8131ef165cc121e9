/*
 * Reads a document file whole, notes the header numbers of a binary document, and hands the bytes
 * to OpenTvdFromMemory, recording the outcome in an OpenResult. DocumentInfoJson and
 * ReadFailureLine only format that OpenResult and the filled document, so OpenDocument must run
 * first. RunInfo chains the three for the "info" sub-command, and ExportDocument uses OpenDocument
 * and ReadFailureLine.
 */
#include "tools/tvdtool/InfoCommand.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/PMdoc.h"
#include "core/mesh/PMmodel.h"
#include "core/mesh/PMobject.h"
#include "core/pattern/TKsheet.h"
#include "docformat/OpenTvdFile.h"
#include "docformat/TvdLayout.h"
#include "platform/FileNames.h"
#include "platform/StringTable.h"
#include "platform/codepage.h"

namespace tvdtool {

namespace {

// "The model data could not be read", what the viewer shows for a document it cannot read.
constexpr unsigned kMsgReadFailed = 113;

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Numbers in the C locale, shortest form that reads back exactly; JSON has no infinities.
std::string JsonNumber(double value) {
  // Only NaN fails value == value, and the bounds are the largest finite double, so NaN and both
  // infinities print as null.
  if (!(value == value) || value > 1.7976931348623157e308 || value < -1.7976931348623157e308) return "null";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : "null";
}

}  // namespace

OpenResult OpenDocument(const std::wstring& path, PMdoc& doc) {
  OpenResult opened;
  std::vector<std::uint8_t> bytes;
  // On an unreadable file the result stays 1 and the generation 0, and the failure names the
  // reason.
  if (!tvd::ReadWholeFile(path, bytes)) {
    opened.failure = kTvdFileUnreadable;
    return opened;
  }
  // The header numbers of a binary document, for the report; the reading (and the reason an
  // empty file gives) is OpenTvdFile's.
  tvd::ByteReader in(bytes.data(), bytes.size());
  // A FormatError from the header is swallowed: the version numbers stay 0, and OpenTvdFromMemory
  // below still reads the bytes and reports its own reason.
  try {
    const std::string line = in.FirstLine();
    // The two integers after the first line are read only when that line begins "version 3"; for
    // any other file both numbers stay 0.
    if (line.size() >= 9 && line.compare(0, 9, "version 3") == 0) {
      opened.subVersion = in.Int();
      opened.minorVersion = in.Int();
    }
  } catch (const tvd::FormatError&) {
  }
  int kind = 0;
  opened.result = OpenTvdFromMemory(bytes.data(), bytes.size(), &doc, false, kind, &opened.failure);
  opened.generation = kind;
  return opened;
}

std::string DocumentInfoJson(const std::wstring& path, const OpenResult& opened, const PMdoc& doc) {
  std::string j = "{\n";
  j += "  \"file\": " + JsonString(WideToUtf8(FileNameForDisplay(path))) + ",\n";
  j += "  \"result\": " + std::to_string(opened.result) + ",\n";
  j += "  \"generation\": " + std::to_string(opened.generation);
  // Generations 3 and up are the binary ones, the only ones with sub-versions.
  if (opened.generation >= 3) {
    j += ",\n  \"subVersion\": " + std::to_string(opened.subVersion);
    j += ",\n  \"minorVersion\": " + std::to_string(opened.minorVersion);
  }
  // Counts are written only for a document that was read; a refused (3) or failed (1) file gives
  // just the header fields.
  if (opened.result == 0 && doc.model) {
    std::size_t vertices = 0, faces = 0, edges = 0;
    for (const PMobject* o : doc.model->objects) {
      vertices += o->vertices.size();
      faces += o->faces.size();
      edges += o->edges.size();
    }
    const TKsheet* s = doc.sheet;
    auto count = [](std::size_t n) { return std::to_string(n); };
    j += ",\n  \"objects\": " + count(doc.model->objects.size());
    j += ",\n  \"vertices\": " + count(vertices);
    j += ",\n  \"faces\": " + count(faces);
    j += ",\n  \"edges\": " + count(edges);
    j += ",\n  \"materials\": " + count(doc.model->materials.size());
    // A document may have a model but no sheet; its pattern counts are then 0.
    j += ",\n  \"parts\": " + count(s ? s->parts.size() : 0);
    j += ",\n  \"texts\": " + count(s ? s->texts.size() : 0);
    j += ",\n  \"pictures\": " + count(s ? s->imagesAbove.size() + s->imagesBelow.size() : 0);
    j += ",\n  \"groups\": " + count(s ? s->groups.size() : 0);
    const CPaper& p = doc.paper;
    j += ",\n  \"paper\": {\"id\": " + std::to_string(p.id) + ", \"landscape\": " + std::to_string(p.landscape) +
         ", \"width\": " + JsonNumber(p.GetWidth()) + ", \"height\": " + JsonNumber(p.GetHeight()) +
         ", \"marginSide\": " + std::to_string(p.marginSide) + ", \"marginTop\": " + std::to_string(p.marginTop) + "}";
    j += ",\n  \"patternScale\": " + JsonNumber(doc.patternScale);
  }
  j += "\n}\n";
  return j;
}

std::string ReadFailureLine(const char* command, const std::wstring& path, const OpenResult& opened) {
  // Result 3 gives an empty line because the refusal's own message has already been shown.
  if (opened.result == 0 || opened.result == 3) return {};
  std::string line = std::string("tvdtool ") + command + ": " + WideToUtf8(path) + ": " +
                     WideToUtf8(LoadResString(kMsgReadFailed));
  if (!opened.failure.empty()) line += " (" + opened.failure + ")";
  return line + "\n";
}

int RunInfo(const std::wstring& path, std::ostream& out, std::ostream& err) {
  auto doc = std::make_unique<PMdoc>();
  doc->model = new PMmodel(doc.get());
  const OpenResult opened = OpenDocument(path, *doc);
  out << DocumentInfoJson(path, opened, *doc);
  err << ReadFailureLine("info", path, opened);
  // Any non-zero result, a refusal included, exits with 1.
  return opened.result == 0 ? 0 : 1;
}

}  // namespace tvdtool
