/*
 * Turns TextFile records into the bytes of a text-generation .tvd and derives edge records for
 * test meshes. EncodeTextTvd walks the block names in order and hands objects to Object and
 * materials to Material, and all of them append to one output string. Every count line is taken
 * from the size of the vector written after it, so counts and records always agree.
 * DeriveTextEdges pairs opposite directed corner edges between faces and lists the rest as
 * boundary edges. MakeTextSquareFile combines both into a small complete file and derives its
 * edges before setting the one flap type.
 */
#include "support/TvdTextBuilder.h"

#include <charconv>
#include <map>

namespace tvdtest {

namespace {

// Numbers in the C locale, shortest form that reads back exactly.
std::string Num(double v) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  // With no precision argument to_chars gives the shortest round-trip text, for example 0.8 as
  // "0.8" and 1.0 as "1". If it reports an error code, the number is written as "0".
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}
// Int fields go through this overload, so flags and indices print without a fraction.
std::string Num(int v) { return std::to_string(v); }

// Writes the name line, then the 17 colour values and the 3 base values, each group on its own
// line with a space after every value, then "image 0" or "image 1". The fixed file name, the size
// line and the raw bytes follow only when there is an image.
void Material(std::string& out, const TextMaterial& m) {
  out += "material\n" + m.name + "\n";
  for (double c : m.colours) out += Num(c) + " ";
  out += "\n";
  for (double c : m.base) out += Num(c) + " ";
  out += "\nimage " + std::string(m.image ? "1" : "0") + "\n";
  if (m.image) {
    out += "texture.bmp\n";
    out += Num(m.image->width) + " " + Num(m.image->height) + "\n";
    // The rows are appended unchanged, zero bytes and newlines included, with no separator between
    // rows.
    out += m.image->rows;
    out += "\n";
  }
}

void Object(std::string& out, const TextObject& o) {
  out += "object\n" + o.name + "\n" + Num(o.visible) + "\n";
  out += "vertices " + Num(static_cast<int>(o.vertices.size())) + "\n";
  for (const auto& v : o.vertices) out += Num(v[0]) + " " + Num(v[1]) + " " + Num(v[2]) + "\n";
  out += "faces " + Num(static_cast<int>(o.faces.size())) + "\n";
  for (const TextFace& f : o.faces) {
    // One line per face holds material, part, the four plane values and the corner count, and one
    // line per corner follows it.
    out += Num(f.material) + " " + Num(f.part) + " " + Num(f.plane[0]) + " " + Num(f.plane[1]) + " " +
           Num(f.plane[2]) + " " + Num(f.plane[3]) + " " + Num(static_cast<int>(f.corners.size())) + "\n";
    for (const TextCorner& c : f.corners)
      out += Num(c.vertex) + " " + Num(c.x) + " " + Num(c.y) + " " + Num(c.u) + " " + Num(c.v) + " " + Num(c.flap) +
             " " + Num(c.foldShown) + " " + Num(c.flapWidthCm) + "\n";
  }
  out += "edges " + Num(static_cast<int>(o.edges.size())) + "\n";
  for (const TextEdge& e : o.edges)
    out += Num(e.faceA) + " " + Num(e.faceB) + " " + Num(e.vertex1) + " " + Num(e.vertex2) + " " + Num(e.type) + " " +
           Num(e.joined) + "\n";
}

}  // namespace

TextImage TextImage::Counting(int width, int height, unsigned char first) {
  TextImage image;
  image.width = width;
  image.height = height;
  // The product is computed in size_t rather than int. Counting(2, 2) gives 12 bytes, 0 to 11 when
  // first is 0.
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  image.rows.resize(n);
  // The sum wraps through unsigned char, so with first 250 the bytes run 250 to 255 and then 0, 1
  // and on.
  for (std::size_t i = 0; i < n; ++i) image.rows[i] = static_cast<char>(static_cast<unsigned char>(first + i));
  return image;
}

// Output starts with head and ends with trailing, both unchanged. A block name used twice writes
// its record twice, and any name not handled below, such as "end", is written alone on its line.
std::string EncodeTextTvd(const TextFile& file) {
  std::string out = file.head;
  for (const std::string& block : file.blocks) {
    if (block == "model") {
      // With no model value the block is left out entirely rather than written empty.
      if (!file.model) continue;
      out += "model";
      for (double v : *file.model) {
        out += ' ';
        out += Num(v);
      }
      out += "\n";
    } else if (block == "solids") {
      out += "solids " + Num(static_cast<int>(file.objects.size())) + "\n";
      for (const TextObject& o : file.objects) Object(out, o);
    } else if (block == "parts") {
      out += "parts " + Num(static_cast<int>(file.parts.size())) + "\n";
      for (const TextPart& p : file.parts)
        out += Num(p.object) + " " + Num(p.x) + " " + Num(p.y) + " " + Num(p.width) + " " + Num(p.height) + "\n";
    } else if (block == "defaultmaterial") {
      if (!file.defaultMaterial) continue;
      out += "defaultmaterial\n";
      Material(out, *file.defaultMaterial);
    } else if (block == "materials") {
      out += "materials " + Num(static_cast<int>(file.materials.size())) + "\n";
      for (const TextMaterial& m : file.materials) Material(out, m);
    } else if (block == "text") {
      out += "text " + Num(static_cast<int>(file.texts.size())) + "\n";
      // Each text entry opens with a literal "0" line, then font, the line itself, the size with
      // position and extent, and a colour line.
      for (const TextText& t : file.texts)
        out += "0\n" + t.font + "\n" + t.line + "\n" + Num(t.size) + " " + Num(t.x) + " " + Num(t.y) + " " +
               Num(t.width) + " " + Num(t.height) + "\ncolor " + Num(t.red) + " " + Num(t.green) + " " +
               Num(t.blue) + "\n";
    } else if (block == "info") {
      out += "info\n";
      for (const auto& [key, value] : file.info) out += key + " " + value + "\n";
      out += "/info\n";
    } else {
      out += block + "\n";
    }
  }
  return out + file.trailing;
}

// Worked on MakeTextSquareFile: face 0 leaves 0->1, 1->2 and 2->0 open. Face 1's 0->2 finds 2->0
// and gives the joined diagonal (faceA 0, faceB 1, vertex1 2, vertex2 0). Its 2->3 and 3->0 stay
// open, so four boundary edges follow: 0-1, 1-2, 2-3, 3-0.
std::vector<TextEdge> DeriveTextEdges(const TextObject& object, int boundaryType) {
  std::map<std::pair<int, int>, int> open;  // directed (u, v) -> its face, until paired
  // Keeps open edges in the order they were met, because the map iterates by vertex pair; boundary
  // edges therefore come out in face and corner order.
  std::vector<std::pair<int, int>> order;
  std::vector<TextEdge> edges;
  for (std::size_t fi = 0; fi < object.faces.size(); ++fi) {
    const auto& corners = object.faces[fi].corners;
    for (std::size_t ci = 0; ci < corners.size(); ++ci) {
      const int u = corners[ci].vertex, v = corners[(ci + 1) % corners.size()].vertex;
      auto reverse = open.find({v, u});
      if (reverse != open.end()) {
        TextEdge e;
        e.faceA = reverse->second;
        e.faceB = static_cast<int>(fi);
        // vertex1 and vertex2 keep the direction in which faceA runs the edge.
        e.vertex1 = v;
        e.vertex2 = u;
        const int partA = object.faces[static_cast<std::size_t>(e.faceA)].part;
        // A fold needs both faces in the same part, and that part must not be negative, so faces
        // with part -1 are never joined.
        e.joined = partA >= 0 && partA == object.faces[fi].part ? 1 : 0;
        edges.push_back(e);
        // Erasing the partner makes the second loop skip it, so a paired edge is not also listed
        // as a boundary.
        open.erase(reverse);
        continue;
      }
      open[{u, v}] = static_cast<int>(fi);
      order.push_back({u, v});
    }
  }
  for (const auto& uv : order) {
    auto it = open.find(uv);
    if (it == open.end()) continue;
    TextEdge e;
    e.faceA = it->second;
    e.vertex1 = uv.first;
    e.vertex2 = uv.second;
    // Boundary edges keep faceB at -1; paired edges keep type 0.
    e.type = boundaryType;
    edges.push_back(e);
  }
  return edges;
}

TextFile MakeTextSquareFile() {
  TextFile f;
  f.model = {1, 1, 0, 0, 0, 0};
  TextObject o;
  o.name = "square";
  o.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  auto corner = [](int v, double x, double y, int flap) {
    TextCorner c;
    c.vertex = v;
    c.x = x;
    c.y = y;
    c.u = x;
    c.v = y;
    c.flap = flap;
    return c;
  };
  TextFace f0;
  f0.part = 0;
  f0.material = 0;
  f0.corners = {corner(0, 0, 0, 1), corner(1, 1, 0, 1), corner(2, 1, 1, 0)};
  TextFace f1;
  f1.part = 0;
  f1.corners = {corner(0, 0, 0, 0), corner(2, 1, 1, 0), corner(3, 0, 1, 0)};
  o.faces = {f0, f1};
  // Edges are derived only after both faces are in place. The loop below then finds edge 0-1 by
  // its faceB of -1.
  o.edges = DeriveTextEdges(o);
  // The boundary edge 0-1 carries a mountain flap, 1-2 a valley flap.
  for (TextEdge& e : o.edges)
    if (e.faceB == -1 && e.vertex1 == 0 && e.vertex2 == 1) e.type = 16;
  f.objects.push_back(o);
  // Part 0 belongs to object 0, placed at x 1 and y 2, 1 x 1 cm in size.
  f.parts.push_back(TextPart{0, 1, 2, 1, 1});
  TextMaterial m;
  m.name = "paper";
  m.image = TextImage::Counting(2, 2);
  f.materials.push_back(m);
  TextText t;
  t.line = "hello";
  t.x = 3;
  t.y = 4;
  f.texts.push_back(t);
  f.info = {{"dMag3d", "1"}, {"dMag2d", "1"}, {"bDrawFlap", "1"}};
  return f;
}

}  // namespace tvdtest
