#pragma once
// Models laid out the way modellers' exporters write them, made in code at any size, and the
// hostile files that mimic them: several materials on one source, many objects, groups holding
// only vertices, a material library named again before every group, texture names in another
// letter case, long names copied into every instance, faces that cannot be faces. The importer
// tests write them with a handful of faces; bench/import_layouts.cpp at the sizes of real models.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "HostileFixtures.h"
#include "HostileTextFixtures.h"
#include "ImportFixtures.h"

namespace tvtest {

// ---- COLLADA ---------------------------------------------------------------------------------

inline std::string DaeHeader() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
         "<asset><contributor><authoring_tool>layout exporter 2.0</authoring_tool></contributor><unit meter=\"0.01\"/>"
         "<up_axis>Y_UP</up_axis></asset>\n";
}

// `count` materials "mat<k>", each with an effect of its own colour.
inline std::string DaeMaterialLibraries(int count) {
  std::string materials = "<library_materials>", effects = "<library_effects>";
  for (int k = 0; k < count; ++k) {
    const std::string n = std::to_string(k);
    materials += "<material id=\"mat" + n + "ID\" name=\"mat" + n + "\"><instance_effect url=\"#mat" + n + "-fx\"/></material>";
    effects += "<effect id=\"mat" + n + "-fx\"><profile_COMMON><technique sid=\"common\"><phong><diffuse><color>" +
               std::to_string((k % 7) / 7.0) + " 0.5 " + std::to_string((k % 5) / 5.0) +
               " 1</color></diffuse></phong></technique></profile_COMMON></effect>";
  }
  return materials + "</library_materials>\n" + effects + "</library_effects>\n";
}

// A torus of 2 x rings x sides triangles in one geometry: one position source (with a normal and
// a texture coordinate source of as many entries), and one "triangles" element, or "polylist" of
// triangles, for each of `materials` materials, all on that source, the faces dealt out in bands.
// Placed by `instances` nodes, each with a matrix.
inline std::string DaeTorusOfMaterials(int rings, int sides, int materials, int instances, bool polylist) {
  std::ostringstream pos, nor, tex;
  pos.precision(6);
  nor.precision(5);
  tex.precision(5);
  const double pi = 3.14159265358979;
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      const double a = 2 * pi * i / rings, b = 2 * pi * j / sides;
      const char* sep = i + j ? " " : "";
      pos << sep << (10 + 3 * std::cos(b)) * std::cos(a) << ' ' << 3 * std::sin(b) << ' ' << (10 + 3 * std::cos(b)) * std::sin(a);
      nor << sep << std::cos(b) * std::cos(a) << ' ' << std::sin(b) << ' ' << std::cos(b) * std::sin(a);
      tex << sep << static_cast<double>(i) / rings << ' ' << static_cast<double>(j) / sides;
    }
  const int positions = rings * sides;
  const long long faces = 2LL * rings * sides;
  std::vector<std::ostringstream> p(static_cast<std::size_t>(materials));
  std::vector<long long> count(static_cast<std::size_t>(materials), 0);
  long long t = 0;
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      const int a = i * sides + j, b = i * sides + (j + 1) % sides, c = ((i + 1) % rings) * sides + (j + 1) % sides,
                d = ((i + 1) % rings) * sides + j;
      for (const std::array<int, 3>& tri : {std::array<int, 3>{a, b, c}, std::array<int, 3>{a, c, d}}) {
        const auto m = static_cast<std::size_t>(t++ * materials / faces);
        ++count[m];
        for (int v : tri) p[m] << v << ' ' << v << ' ' << v << ' ';
      }
    }
  const std::string inputs =
      "<input semantic=\"VERTEX\" source=\"#torus-v\" offset=\"0\"/><input semantic=\"NORMAL\" source=\"#torus-n\" offset=\"1\"/>"
      "<input semantic=\"TEXCOORD\" source=\"#torus-t\" offset=\"2\" set=\"0\"/>";
  std::string s = DaeHeader() + DaeMaterialLibraries(materials) +
                  "<library_geometries><geometry id=\"torus\" name=\"torus\"><mesh>\n"
                  "<source id=\"torus-p\"><float_array id=\"torus-pa\" count=\"" + std::to_string(3 * positions) + "\">" + pos.str() +
                  "</float_array><technique_common><accessor source=\"#torus-pa\" count=\"" + std::to_string(positions) +
                  "\" stride=\"3\"/></technique_common></source>\n"
                  "<source id=\"torus-n\"><float_array id=\"torus-na\" count=\"" + std::to_string(3 * positions) + "\">" + nor.str() +
                  "</float_array></source>\n<source id=\"torus-t\"><float_array id=\"torus-ta\" count=\"" + std::to_string(2 * positions) +
                  "\">" + tex.str() + "</float_array></source>\n"
                  "<vertices id=\"torus-v\"><input semantic=\"POSITION\" source=\"#torus-p\"/></vertices>\n";
  for (int m = 0; m < materials; ++m) {
    const std::string n = std::to_string(count[static_cast<std::size_t>(m)]);
    if (polylist) {
      std::string vcount;
      for (long long k = 0; k < count[static_cast<std::size_t>(m)]; ++k) vcount += "3 ";
      s += "<polylist material=\"mat" + std::to_string(m) + "\" count=\"" + n + "\">" + inputs + "<vcount>" + vcount + "</vcount><p>" +
           p[static_cast<std::size_t>(m)].str() + "</p></polylist>\n";
    } else {
      s += "<triangles material=\"mat" + std::to_string(m) + "\" count=\"" + n + "\">" + inputs + "<p>" + p[static_cast<std::size_t>(m)].str() +
           "</p></triangles>\n";
    }
  }
  s += "</mesh></geometry></library_geometries>\n<library_visual_scenes><visual_scene id=\"scene\">\n";
  for (int k = 0; k < instances; ++k)
    s += "<node id=\"torus" + std::to_string(k) + "\"><matrix>1 0 0 " + std::to_string(30 * (k % 10)) + " 0 1 0 0 0 0 1 " +
         std::to_string(30 * (k / 10)) + " 0 0 0 1</matrix><instance_geometry url=\"#torus\"/></node>\n";
  return s + "</visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";
}

// `components` different boxes (12 triangles each, one material), each a library node as
// building exporters write components, placed by `instances` nodes in turn.
inline std::string DaeComponents(int components, int instances) {
  std::string geometries = "<library_geometries>\n", nodes = "<library_nodes>\n";
  static const int kQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (int c = 0; c < components; ++c) {
    const std::string id = "comp" + std::to_string(c);
    const double w = 1 + c % 13, h = 1 + c % 7, d = 1 + c % 5;
    std::ostringstream pos;
    for (int k = 0; k < 8; ++k) pos << (k ? " " : "") << (k & 1 ? w : 0) << ' ' << (k & 2 ? h : 0) << ' ' << (k & 4 ? d : 0);
    std::string p;
    for (const auto& q : kQuads)
      for (int v : {q[0], q[1], q[2], q[0], q[2], q[3]}) p += std::to_string(v) + ' ';
    geometries += "<geometry id=\"" + id + "-mesh\"><mesh><source id=\"" + id + "-p\"><float_array id=\"" + id +
                  "-pa\" count=\"24\">" + pos.str() + "</float_array></source><vertices id=\"" + id +
                  "-v\"><input semantic=\"POSITION\" source=\"#" + id + "-p\"/></vertices><triangles material=\"mat" +
                  std::to_string(c % 3) + "\" count=\"12\"><input semantic=\"VERTEX\" source=\"#" + id + "-v\" offset=\"0\"/><p>" + p +
                  "</p></triangles></mesh></geometry>\n";
    nodes += "<node id=\"" + id + "\" name=\"" + id + "\"><instance_geometry url=\"#" + id + "-mesh\"/></node>\n";
  }
  std::string scene = "<library_visual_scenes><visual_scene id=\"scene\">\n";
  for (int k = 0; k < instances; ++k)
    scene += "<node id=\"i" + std::to_string(k) + "\"><matrix>1 0 0 " + std::to_string(15 * (k % 100)) + " 0 1 0 0 0 0 1 " +
             std::to_string(15 * (k / 100)) + " 0 0 0 1</matrix><instance_node url=\"#comp" + std::to_string(k % components) + "\"/></node>\n";
  return DaeHeader() + DaeMaterialLibraries(3) + geometries + "</library_geometries>\n" + nodes + "</library_nodes>\n" + scene +
         "</visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";
}

// One square part whose geometry id is `idChars` characters long, a library node instancing it,
// and `instances` scene nodes each instancing that node: the id is written twice, yet every
// instance is an object named after it.
inline std::string DaeLongIdInstanced(int idChars, int instances) {
  const std::string id(static_cast<std::size_t>(idChars), 'g');
  std::string scene;
  for (int k = 0; k < instances; ++k)
    scene += "<node><matrix>1 0 0 " + std::to_string(2 * k) + " 0 1 0 0 0 0 1 0 0 0 0 1</matrix><instance_node url=\"#part\"/></node>\n";
  return DaeHeader() +
         "<library_geometries><geometry id=\"" + id +
         "\"><mesh><source id=\"p\"><float_array id=\"pa\" count=\"12\">0 0 0 1 0 0 0 1 0 1 1 0</float_array></source>"
         "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices><triangles count=\"2\">"
         "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2 1 3 2</p></triangles></mesh></geometry></library_geometries>\n"
         "<library_nodes><node id=\"part\"><instance_geometry url=\"#" + id + "\"/></node></library_nodes>\n"
         "<library_visual_scenes><visual_scene id=\"scene\">\n" + scene + "</visual_scene></library_visual_scenes>\n</COLLADA>\n";
}

// A strip of `faces` triangles in one geometry whose id is `idChars` characters long, placed
// 10^levels times through `levels` library nodes, each placing the one below ten times: a file of
// some kilobytes whose every instance is an object named after the id.
inline std::string DaeLongIdNested(int idChars, int faces, int levels) {
  const std::string id(static_cast<std::size_t>(idChars), 'g');
  std::string positions, corners;
  for (int i = 0; i < faces + 2; ++i) positions += std::to_string(i / 2) + " " + std::to_string(i % 2) + " 0 ";
  for (int i = 0; i < faces; ++i) {
    const int a = i, b = i + 1, c = i + 2;
    corners += i % 2 ? std::to_string(b) + " " + std::to_string(a) + " " + std::to_string(c) + " "
                     : std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " ";
  }
  std::string nodes = "<library_nodes><node id=\"level0\"><instance_geometry url=\"#" + id + "\"/></node>\n";
  for (int l = 1; l <= levels; ++l) {
    nodes += "<node id=\"level" + std::to_string(l) + "\">";
    for (int k = 0; k < 10; ++k) {
      const int step = k * (faces + 2);
      nodes += "<node><matrix>1 0 0 " + std::to_string(l % 3 == 1 ? step : 0) + " 0 1 0 " + std::to_string(l % 3 == 2 ? 2 * k : 0) +
               " 0 0 1 " + std::to_string(l % 3 == 0 ? 2 * k : 0) + " 0 0 0 1</matrix><instance_node url=\"#level" +
               std::to_string(l - 1) + "\"/></node>";
    }
    nodes += "</node>\n";
  }
  return DaeHeader() + "<library_geometries><geometry id=\"" + id + "\"><mesh><source id=\"p\"><float_array id=\"pa\" count=\"" +
         std::to_string(3 * (faces + 2)) + "\">" + positions +
         "</float_array></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices><triangles count=\"" +
         std::to_string(faces) + "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>" + corners +
         "</p></triangles></mesh></geometry></library_geometries>\n" + nodes +
         "</library_nodes>\n<library_visual_scenes><visual_scene id=\"scene\"><node><instance_node url=\"#level" + std::to_string(levels) +
         "\"/></node></visual_scene></library_visual_scenes>\n</COLLADA>\n";
}

// One triangle and a polylist whose vcount lists `faces` triangles over the index list of that
// one triangle.
inline std::string DaeVcountPastItsIndices(int faces) {
  return DaeWith(kDaeTriangle, DaePolylist(faces, Repeated("3 ", faces), "0 1 2"), DaeInstances(1));
}

// ---- KML -------------------------------------------------------------------------------------

// A KML of `placemarks` placemarks as an earth browser writes a collection, in one folder, each
// placing the model `link` with its location, orientation, scale and resource map.
inline std::string KmlPlacemarks(int placemarks, const std::string& link) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Folder><name>collection</name>\n";
  for (int k = 0; k < placemarks; ++k) {
    const std::string n = std::to_string(k);
    s += "<Placemark><name>model " + n + "</name><description>placed by the layout exporter, number " + n +
         "</description><LookAt><longitude>139.70" + n + "</longitude><latitude>35.60" + n +
         "</latitude><altitude>0</altitude><heading>0</heading><tilt>45</tilt><range>120</range></LookAt>"
         "<Model id=\"model_" + n + "\"><altitudeMode>relativeToGround</altitudeMode><Location><longitude>139.70" + n +
         "</longitude><latitude>35.60" + n + "</latitude><altitude>0</altitude></Location><Orientation><heading>" +
         std::to_string(k % 360) + "</heading><tilt>0</tilt><roll>0</roll></Orientation><Scale><x>1</x><y>1</y><z>1</z></Scale>"
         "<Link><href>" + link + "</href></Link><ResourceMap><Alias><targetHref>texture.jpg</targetHref><sourceHref>images/texture.jpg"
         "</sourceHref></Alias></ResourceMap></Model></Placemark>\n";
  }
  return s + "</Folder>\n</kml>\n";
}

// ---- Wavefront OBJ ---------------------------------------------------------------------------

// `parts` parts side by side, each an n x n grid of quads with texture coordinates and normals in
// a material of its own ("part<k>" of `materials`), written either as "g Part<k>" with its
// vertices and faces or, as some exporters do, as "g default" with the part's vertices followed
// by "g Part<k>" with its faces.
inline std::string ObjParts(int parts, int n, bool defaultGroupFirst, int materials = 1) {
  std::ostringstream s;
  s.precision(7);
  s << "# layout exporter\nmtllib parts.mtl\n";
  long long base = 0;
  for (int k = 0; k < parts; ++k) {
    s << (defaultGroupFirst ? "g default\n" : "g Part" + std::to_string(k) + "\n");
    const double x0 = (k % 100) * (n + 1), y0 = (k / 100) * (n + 1);
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) s << "v " << x0 + i << ' ' << y0 + j << ' ' << 0.01 * ((i * j) % 7) << '\n';
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) s << "vt " << static_cast<double>(i) / n << ' ' << static_cast<double>(j) / n << '\n';
    s << "vn 0 0 1\n";
    if (defaultGroupFirst) s << "g Part" << k << '\n';
    s << "usemtl part" << k % materials << '\n';
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const long long a = base + j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
        s << "f " << a << '/' << a << "/1 " << b << '/' << b << "/1 " << c << '/' << c << "/1 " << d << '/' << d << "/1\n";
      }
    base += static_cast<long long>(n + 1) * (n + 1);
  }
  return s.str();
}

// The library of ObjParts: `materials` colours.
inline std::string ObjPartsLibrary(int materials) {
  std::string s;
  for (int k = 0; k < materials; ++k) s += "newmtl part" + std::to_string(k) + "\nKd 0.8 " + std::to_string((k % 10) / 10.0) + " 0.2\n\n";
  return s;
}

// A polygon soup as CAD exporters write one: `polygons` flat regular polygons of 4 to 8 corners
// in turn, each with its own vertices, texture coordinates and normal.
inline std::string ObjPolygonSoup(int polygons) {
  std::string s = "# polygon soup\n";
  s.reserve(static_cast<std::size_t>(polygons) * 560);
  char line[128];
  long long next = 1;
  for (int k = 0; k < polygons; ++k) {
    const int corners = 4 + k % 5;
    const double cx = (k % 1000) * 3.0, cy = (k / 1000) * 3.0, cz = 0.001 * (k % 17);
    for (int c = 0; c < corners; ++c) {
      const double a = 6.283185307179586 * c / corners;
      std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", cx + std::cos(a), cy + std::sin(a), cz);
      s += line;
    }
    for (int c = 0; c < corners; ++c) {
      const double a = 6.283185307179586 * c / corners;
      std::snprintf(line, sizeof line, "vt %.6f %.6f\n", 0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a));
      s += line;
    }
    s += "vn 0.000000 0.000000 1.000000\nf";
    for (int c = 0; c < corners; ++c) {
      std::snprintf(line, sizeof line, " %lld/%lld/%d", next + c, next + c, k + 1);
      s += line;
    }
    s += '\n';
    next += corners;
  }
  return s;
}

// `groups` groups of `faces` triangles each, every group in a material of its own, the library
// "joined.mtl" named again before every group, as files joined from several exports are.
inline std::string ObjLibraryNamedBeforeEveryGroup(int groups, int faces) {
  std::string s;
  int v = 1;
  for (int g = 0; g < groups; ++g) {
    s += "mtllib joined.mtl\ng part" + std::to_string(g) + "\nusemtl mat" + std::to_string(g) + "\n";
    for (int f = 0; f < faces; ++f, v += 3) {
      const std::string x = std::to_string(2 * f), y = std::to_string(2 * g);
      s += "v " + x + " " + y + " 0\nv " + x + ".5 " + y + " 0\nv " + x + " " + y + ".5 0\n";
      s += "f " + std::to_string(v) + " " + std::to_string(v + 1) + " " + std::to_string(v + 2) + "\n";
    }
  }
  return s;
}

inline std::string ObjJoinedLibrary(int materials) {
  std::string s;
  for (int k = 0; k < materials; ++k) s += "newmtl mat" + std::to_string(k) + "\nKd 1 " + std::to_string(k % 2) + " 0\n";
  return s;
}

// One triangle and `faces` faces on the first vertex three times over.
inline std::string ObjFacesOnOneVertex(int faces) {
  std::string s = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  s.reserve(s.size() + 8 * static_cast<std::size_t>(faces));
  for (int k = 0; k < faces; ++k) s += "f 1 1 1\n";
  return s;
}

// A textured square whose library names the picture `picture` (relative to the library).
inline std::string ObjTexturedSquare(const std::string& library) {
  return "mtllib " + library + "\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl skin\nf 1/1 2/2 3/3 4/4\n";
}
inline std::string MtlNaming(const std::string& picture) { return "newmtl skin\nKd 1 1 1\nmap_Kd " + picture + "\n"; }

// ---- Metasequoia -----------------------------------------------------------------------------

// `objects` objects, each a box of six quads in material 0, the material naming `texture` (none
// when empty).
inline std::string MqoBoxes(int objects, const std::string& texture = "") {
  std::ostringstream s;
  s << "Metasequoia Document\nFormat Text Ver 1.0\n\nMaterial 1 {\n\t\"skin\" col(0.8 0.6 0.4 1.0) dif(0.8) amb(0.6)";
  if (!texture.empty()) s << " tex(\"" << texture << "\")";
  s << "\n}\n";
  for (int k = 0; k < objects; ++k) {
    const double x = (k % 100) * 3.0, z = (k / 100) * 3.0;
    s << "Object \"box" << k << "\" {\n\tvisible 15\n\tvertex 8 {\n";
    for (int v = 0; v < 8; ++v) s << "\t\t" << x + (v & 1) << ' ' << ((v & 2) ? 1 : 0) << ' ' << z + ((v & 4) ? 1 : 0) << '\n';
    s << "\t}\n\tface 6 {\n"
         "\t\t4 V(0 2 3 1) M(0) UV(0 0 0 1 1 1 1 0)\n\t\t4 V(4 5 7 6) M(0) UV(0 0 1 0 1 1 0 1)\n"
         "\t\t4 V(0 1 5 4) M(0) UV(0 0 1 0 1 1 0 1)\n\t\t4 V(2 6 7 3) M(0) UV(0 0 1 0 1 1 0 1)\n"
         "\t\t4 V(0 4 6 2) M(0) UV(0 0 1 0 1 1 0 1)\n\t\t4 V(1 3 7 5) M(0) UV(0 0 1 0 1 1 0 1)\n\t}\n}\n";
  }
  s << "Eof\n";
  return s.str();
}

// ---- 6KS -------------------------------------------------------------------------------------

// An n x n grid of squares in two triangles each, in the given mirror mode (1 keeps the mirrored
// copies, any other value drops them).
inline std::string SksGridInMirrorMode(int n, std::int32_t mirrorMode) {
  imptest::Sks::Node shape = SksGrid(n);
  shape.materials.push_back({});
  imptest::Sks scene = imptest::SksWithShapes({shape});
  scene.mirrorMode = mirrorMode;
  return imptest::Encode6ks(scene);
}

// ---- LightWave, 3DS ----------------------------------------------------------------------------

// A textured triangle whose clip names `picture`.
inline std::string LwoTexturedTriangle(const std::string& picture) {
  const std::string surface = LwoS0("S") + LwoS0("") + LwoSub("BLOK", LwoSub("IMAG", LwoVX(1)));
  return LwoForm("LWO2", LwoChunk("TAGS", LwoS0("S")) + LwoChunk("CLIP", Bytes().u32be(1).raw(LwoSub("STIL", LwoS0(picture)))) +
                             LwoChunk("LAYR", Bytes().u16be(0).u16be(0).f32be(0).f32be(0).f32be(0).raw(LwoS0("l"))) +
                             LwoPoints({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}) + LwoFacePolygons({{0, 1, 2}}) +
                             LwoChunk("PTAG", Bytes().raw("SURF").raw(LwoVX(0)).u16be(0)) + LwoChunk("SURF", surface));
}

// An old-form LightWave object of one triangle, then `polygons` polygons of `corners` corners all
// on its first point (fans the loader would split into corners - 2 triangles each).
inline std::string LwobFansOnOnePoint(int polygons, int corners) {
  Bytes pols;
  pols.u16be(3).u16be(0).u16be(1).u16be(2).u16be(1);
  for (int k = 0; k < polygons; ++k) {
    pols.u16be(static_cast<std::uint16_t>(corners));
    for (int c = 0; c < corners; ++c) pols.u16be(0);
    pols.u16be(1);
  }
  return LwoForm("LWOB", LwoChunk("PNTS", Bytes().f32be(0).f32be(0).f32be(0).f32be(1).f32be(0).f32be(0).f32be(0).f32be(1).f32be(0)) +
                             LwoChunk("SRFS", LwoS0("S")) + LwoChunk("POLS", pols));
}

// A 3DS file of `meshes` objects, each of three points, one triangle and `faces` faces naming
// the first point three times.
inline std::string TdsFacesOnOnePoint(int meshes, int faces) {
  Bytes pts;
  pts.u16le(3);
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) pts.f32le(v);
  Bytes list;
  list.u16le(static_cast<std::uint16_t>(faces + 1)).u16le(0).u16le(1).u16le(2).u16le(0);
  for (int k = 0; k < faces; ++k) list.u16le(0).u16le(0).u16le(0).u16le(0);
  const std::string mesh = Chunk3ds(0x4100, Chunk3ds(0x4110, pts.s) + Chunk3ds(0x4120, list.s));
  std::string objects;
  for (int m = 0; m < meshes; ++m) objects += Chunk3ds(0x4000, Name3ds("o" + std::to_string(m)) + mesh);
  return Chunk3ds(0x4D4D, Chunk3ds(0x0002, Bytes().u32le(3).s) + Chunk3ds(0x3D3D, objects));
}

}  // namespace tvtest
