#pragma once
// Hostile model files made in code, shared by the importer tests and the benchmarks: each one
// costs the import road far more than its size suggests when a bound or an index is missing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"

namespace tvtest {

// A COLLADA document whose library nodes instance each other `ways` times per level, `levels`
// deep, above one geometry of two triangles: ways^levels instances from a file of a few KB.
inline std::string DaeFanOut(int levels, int ways) {
  std::string s =
      "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
      "<library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array id=\"pa\" count=\"12\">"
      "0 0 0 1 0 0 0 1 0 1 1 0</float_array></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/>"
      "</vertices><triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2 1 3 2</p>"
      "</triangles></mesh></geometry></library_geometries>\n<library_nodes>\n";
  for (int l = 0; l < levels; ++l) {
    s += "<node id=\"L" + std::to_string(l) + "\">";
    for (int w = 0; w < ways; ++w) {
      s += "<node><matrix>1 0 0 " + std::to_string(w) + " 0 1 0 0 0 0 1 0 0 0 0 1</matrix><instance_node url=\"#L" +
           std::to_string(l + 1) + "\"/></node>";
    }
    s += "</node>\n";
  }
  s += "<node id=\"L" + std::to_string(levels) + "\"><instance_geometry url=\"#g\"/></node>\n</library_nodes>\n"
       "<library_visual_scenes><visual_scene id=\"s\"><node><instance_node url=\"#L0\"/></node></visual_scene>"
       "</library_visual_scenes>\n</COLLADA>\n";
  return s;
}

// A COLLADA document of the geometry "g" (its positions and primitive elements as given) placed
// by the visual scene `scene`, with the library nodes `library`.
inline std::string DaeWith(const std::string& positions, const std::string& primitives, const std::string& scene,
                           const std::string& library = "", const std::string& moreGeometries = "") {
  std::size_t numbers = positions.empty() ? 0 : 1;
  for (char c : positions) numbers += c == ' ';
  return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
         "<library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array id=\"pa\" count=\"" +
         std::to_string(numbers) + "\">" + positions + "</float_array></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/>"
         "</vertices>" + primitives + "</mesh></geometry>" + moreGeometries + "</library_geometries>\n" +
         (library.empty() ? "" : "<library_nodes>" + library + "</library_nodes>\n") +
         "<library_visual_scenes><visual_scene id=\"s\">" + scene + "</visual_scene></library_visual_scenes>\n</COLLADA>\n";
}
inline std::string DaeTriangles(long long count, const std::string& p) {
  return "<triangles count=\"" + std::to_string(count) + "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>" + p + "</p></triangles>";
}
inline std::string DaePolylist(long long count, const std::string& vcount, const std::string& p) {
  return "<polylist count=\"" + std::to_string(count) + "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><vcount>" + vcount +
         "</vcount><p>" + p + "</p></polylist>";
}
inline std::string Repeated(const std::string& s, long long times) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(times));
  for (long long i = 0; i < times; ++i) out += s;
  return out;
}
// `n` positions on a unit circle.
inline std::string DaeCircle(int n) {
  std::ostringstream s;
  s.precision(6);
  for (int i = 0; i < n; ++i) s << (i ? " " : "") << std::cos(6.283185307179586 * i / n) << ' ' << std::sin(6.283185307179586 * i / n) << " 0";
  return s.str();
}
inline const char* kDaeTriangle = "0 0 0 1 0 0 0 1 0";
// One node instancing the geometry `instances` times (nodes of at most 100 instances each).
inline std::string DaeInstances(long long instances) {
  std::string scene;
  for (long long left = instances; left > 0; left -= 100) scene += "<node>" + Repeated("<instance_geometry url=\"#g\"/>", std::min(left, 100LL)) + "</node>";
  return scene;
}
// A polygon of `corners` corners over the positions, visiting them in turn.
inline std::string DaeRing(int corners, int positions) {
  std::string p;
  for (int i = 0; i < corners; ++i) p += (i ? " " : "") + std::to_string(i % positions);
  return DaePolylist(1, std::to_string(corners), p);
}

// A placemark linking "model.dae", and that model: one square in two triangles.
inline std::string KmlLinking(const std::string& model) {
  return "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><Model><Link><href>" + model +
         "</href></Link></Model></Placemark></kml>";
}
inline std::string DaeSquare() { return DaeFanOut(0, 0); }

// A Metasequoia document of one square.
inline std::string MqoSquare() {
  return "Metasequoia Document\nFormat Text Ver 1.0\nObject \"sq\" {\n vertex 4 {\n  0 0 0\n  1 0 0\n  1 1 0\n  0 1 0\n }\n"
         " face 1 {\n  4 V(0 1 2 3)\n }\n}\nEof\n";
}

// A KMZ whose model is fine but which also holds a file `depth` folders deep.
inline bool WriteDeepKmz(const std::filesystem::path& path, int depth, std::uint64_t deepBytes) {
  std::string deep;
  for (int i = 0; i < depth; ++i) deep += "d/";
  return WriteArchive(path, "zip",
                      {{"doc.kml", KmlLinking("model.dae")}, {"model.dae", DaeSquare()}, ArchiveItem::Filled(deep + "deep.bin", deepBytes, 'x')});
}

// A solid 7z MQOZ archive: the model "m.mqo", then `copies` more entries of that name, each of
// `bytes` zero bytes, which the unpacking passes over (the first of equal names stays) but must
// inflate all the same to reach anything after them.
inline bool WriteCollidingMqoz(const std::filesystem::path& path, int copies, std::uint64_t bytes, const std::string& compression) {
  std::vector<ArchiveItem> items{{"m.mqo", MqoSquare()}};
  for (int i = 0; i < copies; ++i) items.push_back(ArchiveItem::Filled("m.mqo", bytes, '\0'));
  return WriteArchive(path, "7zip", items, compression);
}

// A material library of `count` materials "m0", "m1", ...
inline std::string MtlLibrary(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "newmtl m" + std::to_string(i) + "\nKd 1 0 0\n";
  return s;
}

// An OBJ file naming the library "lib.mtl" `libraries` times, then `uses` triangles, each after a
// "usemtl" of the materials counted from the end of a library of `materials`.
inline std::string ObjUsingLibrary(int libraries, int uses, int materials) {
  std::string s;
  for (int i = 0; i < libraries; ++i) s += "mtllib lib.mtl\n";
  s += "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  for (int i = 0; i < uses; ++i) s += "usemtl m" + std::to_string(materials - 1 - i % materials) + "\nf 1 2 3\n";
  return s;
}

// A DXF of `faces` separate 3DFACE triangles of one unit, in rows of 150 two units apart, whose
// corners lie near `offset` on every axis.
inline std::string DxfFarFaces(int faces, double offset) {
  std::ostringstream s;
  s.precision(17);
  s << "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < faces; ++i) {
    const double x = offset + 2.0 * (i % 150), y = offset + 2.0 * (i / 150), z = offset;
    s << "0\n3DFACE\n8\nL\n";
    const double c[3][3] = {{x, y, z}, {x + 1, y, z}, {x, y + 1, z}};
    for (int k = 0; k < 3; ++k) s << "1" << k << "\n" << c[k][0] << "\n2" << k << "\n" << c[k][1] << "\n3" << k << "\n" << c[k][2] << "\n";
    s << "13\n" << c[2][0] << "\n23\n" << c[2][1] << "\n33\n" << c[2][2] << "\n";
  }
  s << "0\nENDSEC\n0\nEOF\n";
  return s.str();
}

// Two 3DFACE squares sharing an edge, with every line ended by `lineEnd`; `last` ends the last line.
inline std::string DxfTwoSquares(const std::string& lineEnd, const std::string& last) {
  const char* lines[] = {"0", "SECTION", "2", "ENTITIES",
                         "0", "3DFACE", "8", "A", "10", "0", "20", "0", "30", "0", "11", "1", "21", "0", "31", "0",
                         "12", "1", "22", "1", "32", "0", "13", "0", "23", "1", "33", "0",
                         "0", "3DFACE", "8", "A", "10", "1", "20", "0", "30", "0", "11", "2", "21", "0", "31", "0",
                         "12", "2", "22", "1", "32", "0", "13", "1", "23", "1", "33", "0", "0", "ENDSEC", "0", "EOF"};
  std::string s;
  const std::size_t n = sizeof lines / sizeof lines[0];
  for (std::size_t i = 0; i < n; ++i) s += std::string(lines[i]) + (i + 1 < n ? lineEnd : last);
  return s;
}

// A Metasequoia polygon of `teeth` x 4 + 2 corners shaped as a comb whose teeth lean so that the
// top right corner of each `touchEvery`-th tooth is the top left corner of the next: the outline
// touches itself there and closes the gap between the two teeth off as a hole. 0: no touching.
inline std::string MqoTouchingComb(int teeth, int touchEvery) {
  std::vector<std::pair<double, double>> at;
  for (int t = 0; t < teeth; ++t) {
    const bool leans = touchEvery > 0 && t + 1 < teeth && t % touchEvery == touchEvery - 1;
    at.push_back({2.0 * t, 1.0});
    at.push_back({2.0 * t, 100.0});
    at.push_back({leans ? 2.0 * t + 2 : 2.0 * t + 1, 100.0});
    at.push_back({2.0 * t + 1, 1.0});
  }
  at.push_back({2.0 * teeth, 0});
  at.push_back({-1, 0});
  std::ostringstream s;
  s << "Metasequoia Document\nFormat Text Ver 1.0\nObject \"comb\" {\n vertex " << at.size() << " {\n";
  for (const auto& [x, y] : at) s << "  " << x << ' ' << y << " 0\n";
  s << " }\n face 1 {\n  " << at.size() << " V(";
  for (std::size_t i = 0; i < at.size(); ++i) s << (i ? " " : "") << i;
  s << ")\n }\n}\nEof\n";
  return s.str();
}

// A Metasequoia document whose first chunk, which the loader reads past, holds one line of
// `bytes` bytes of one-letter words, followed by a square.
inline std::string MqoLongSkippedLine(std::size_t bytes) {
  std::string words(bytes, 'a');
  for (std::size_t i = 1; i < bytes; i += 2) words[i] = ' ';
  std::string s = "Metasequoia Document\nFormat Text Ver 1.0\nScene {\n " + words + "\n}\n";
  const std::string square = MqoSquare();
  return s + square.substr(square.find("Object"));
}

}  // namespace tvtest
