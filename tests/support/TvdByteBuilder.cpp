/*
 * Encodes a TvdFile into the bytes of a .tvd document through a private little-endian writer, Out,
 * that every field passes through. EncodeTvd walks the header, reserved block, objects, materials,
 * optional sheet and settings in a fixed order, and the sub-version decides which fields are
 * present. Count fields may be replaced by overrides, so files can disagree with their own
 * contents. Out carries the string key, which EncodeTvd sets only after writing the key field, so
 * only later strings are shifted. DeriveEdges pairs opposite face corners into edge records, and
 * MakeTetraFile uses it to build the sample document.
 */
#include "support/TvdByteBuilder.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/codepage.h"

namespace tvdtest {

namespace {

// Field encoders of their own, kept apart from the document writers so that a fault in the
// writers cannot hide in the fixtures.
class Out {
 public:
  explicit Out(const TvdFile& file) : file_(file) {}

  void Bool(bool v) { bytes.push_back(v ? '\1' : '\0'); }
  // Written little-endian as the two's-complement bit pattern, so -1 becomes the bytes FF FF FF
  // FF.
  void Int(std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  }
  void Float(float v) {
    // The float's bit pattern is copied as it is and written as a 32-bit integer, so NaN and
    // infinities pass through unchanged.
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    Int(static_cast<std::int32_t>(u));
  }
  void Double(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  }
  void Doubles(const double* v, int n) {
    for (int i = 0; i < n; ++i) Double(v[i]);
  }
  void Floats(const float* v, int n) {
    for (int i = 0; i < n; ++i) Float(v[i]);
  }

  // Sub-versions 4 and 5, and minor version 0, use multibyte strings; every other combination
  // writes UTF-16 little-endian.
  bool Utf16() const { return file_.subVersion != 4 && file_.subVersion != 5 && file_.minorVersion != 0; }

  // A string in the encoding of the file, shifted by the current key.
  void String(const std::wstring& text, bool headerString) {
    if (Utf16()) {
      std::vector<std::uint8_t> b = WideToUtf16Le(text);
      // Two zero bytes end the UTF-16 string. The length field counts them and, like every byte of
      // the text, they are shifted by the key, while the length itself is not.
      b.push_back(0);
      b.push_back(0);
      Int(static_cast<std::int32_t>(b.size()));
      for (std::uint8_t c : b) bytes.push_back(static_cast<char>(static_cast<std::uint8_t>(c + key)));
      return;
    }
    // Header strings always use code page 932; all other strings use the file's stringCodePage.
    std::string b = WideToMultiByte(headerString ? 932u : static_cast<unsigned>(file_.stringCodePage), text);
    b.push_back('\0');
    Int(static_cast<std::int32_t>(b.size()));
    // In the multibyte form the terminator is counted in the length but written unshifted, unlike
    // in the UTF-16 form. The shifted byte values wrap modulo 256.
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
      bytes.push_back(static_cast<char>(static_cast<std::uint8_t>(static_cast<std::uint8_t>(b[i]) + key)));
    bytes.push_back('\0');
  }

  void Image(const TvdImage& image) {
    Int(image.width);
    Int(image.height);
    // An override lets the size field disagree with the stream bytes that follow, which are
    // written as they stand.
    Int(image.sizeOverride ? *image.sizeOverride : static_cast<std::int32_t>(image.stream.size()));
    bytes += image.stream;
  }

  std::string bytes;
  int key = 0;

 private:
  const TvdFile& file_;
};

}  // namespace

TvdImage TvdImage::FromPixels(int width, int height, const std::vector<unsigned char>& pixels) {
  TvdImage image;
  image.width = width;
  image.height = height;
  // compressBound gives the worst-case output size. compress then lowers bound to the number of
  // bytes it actually produced, and the second resize trims the stream to that length.
  uLongf bound = compressBound(static_cast<uLong>(pixels.size()));
  image.stream.resize(bound);
  if (compress(reinterpret_cast<Bytef*>(image.stream.data()), &bound, pixels.data(),
               static_cast<uLong>(pixels.size())) != Z_OK)
    throw std::runtime_error("compress failed");
  image.stream.resize(bound);
  return image;
}

TvdImage TvdImage::Gradient(int width, int height) {
  // Three bytes per pixel in row order; each product is cast to unsigned char and so wraps modulo
  // 256.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<unsigned char>(x * 37);
      p[1] = static_cast<unsigned char>(y * 59);
      p[2] = static_cast<unsigned char>((x + y) * 11 + 7);
    }
  return FromPixels(width, height, pixels);
}

std::string EncodeTvd(const TvdFile& f) {
  Out o(f);
  // The version line is copied without a length field or terminator.
  o.bytes += f.versionLine;
  o.Int(f.subVersion);
  o.Int(f.minorVersion);
  o.Int(f.writerVersion);
  // A header-only file ends right after the three version integers.
  if (f.headerOnly) return o.bytes;
  // Any sub-version other than 4 or 5 is laid out as 6.
  const bool v4 = f.subVersion == 4, v5 = f.subVersion == 5, v6 = !v4 && !v5;
  if (!v4) {
    // The product text is written before the key field and before o.key is set, so it is never
    // shifted. Sub-version 4 writes neither, so o.key keeps its initial value for every string.
    o.String(f.productText, true);
    o.Int(f.key);
    o.key = f.key;
  }
  o.String(f.localeText, true);
  o.String(f.codePageText, true);

  // Reserved block.
  if (v6) {
    o.Int(0);
    o.Bool(false);
    o.Bool(f.showAuthorInfo);
    o.String(f.reservedText, false);
    o.Int(static_cast<std::int32_t>(f.reservedDoubles.size()));
    for (double d : f.reservedDoubles) o.Double(d);
  } else {
    o.Int(0);
    o.String(f.reservedText, false);
    if (v5) {
      o.Bool(f.showAuthorInfo);
      o.Bool(false);
    }
  }

  o.Double(f.size);
  o.Doubles(f.centre.data(), 3);

  o.Int(static_cast<std::int32_t>(f.objects.size()));
  for (const TvdObject& ob : f.objects) {
    o.String(ob.name, false);
    o.Bool(ob.visible);
    // The count comes from the override when one is set, so a file can claim more or fewer
    // vertices than it holds; faces, edges and groups work the same way.
    o.Int(ob.vertexCountOverride ? *ob.vertexCountOverride : static_cast<std::int32_t>(ob.vertices.size()));
    for (const auto& v : ob.vertices) o.Doubles(v.data(), 3);
    o.Int(ob.faceCountOverride ? *ob.faceCountOverride : static_cast<std::int32_t>(ob.faces.size()));
    for (const TvdFace& fa : ob.faces) {
      o.Int(fa.material);
      o.Int(fa.part);
      o.Doubles(fa.normal.data(), 3);
      o.Double(fa.plane);
      // The corner count is always the real size, because corners have no override.
      o.Int(static_cast<std::int32_t>(fa.corners.size()));
      for (const TvdCorner& c : fa.corners) {
        o.Int(c.vertex);
        o.Double(c.x);
        o.Double(c.y);
        o.Double(c.u);
        o.Double(c.v);
        o.Bool(c.flapPresent);
        o.Double(c.flapWidth);
        o.Double(c.angleA);
        o.Double(c.angleB);
        o.Floats(c.flapColor.data(), 3);
        o.Floats(c.edgeColor.data(), 3);
      }
    }
    o.Int(ob.edgeCountOverride ? *ob.edgeCountOverride : static_cast<std::int32_t>(ob.edges.size()));
    for (const TvdEdge& e : ob.edges) {
      o.Int(e.faceA);
      o.Int(e.faceB);
      o.Int(e.vertex1);
      o.Int(e.vertex2);
      o.Bool(e.joined);
      o.Bool(e.subdivision);
      o.Int(e.designation);
    }
  }

  o.Int(static_cast<std::int32_t>(f.materials.size()));
  for (const TvdMaterial& m : f.materials) {
    o.String(m.name, false);
    o.Floats(m.ambient.data(), 4);
    o.Floats(m.diffuse.data(), 4);
    o.Floats(m.emission.data(), 4);
    o.Floats(m.specular.data(), 4);
    o.Float(m.shininess);
    o.Floats(m.base.data(), 3);
    // A flag tells whether an image block follows.
    o.Bool(m.image.has_value());
    if (m.image) o.Image(*m.image);
  }

  // Without a sheet, only this false flag is written and the settings follow directly.
  o.Bool(f.sheet.has_value());
  if (f.sheet) {
    const TvdSheet& s = *f.sheet;
    o.Double(s.scale);
    o.Bool(s.flipped);
    o.Doubles(s.box.data(), 4);
    o.Int(static_cast<std::int32_t>(s.parts.size()));
    for (const TvdPart& p : s.parts) {
      o.Int(p.object);
      o.Doubles(p.box.data(), 4);
      // Part names are absent in sub-version 4.
      if (!v4) o.String(p.name, false);
      o.Int(static_cast<std::int32_t>(p.edges.size()));
      for (const TvdPatternEdge& e : p.edges) {
        o.Bool(e.foldHidden);
        o.Int(e.boundaryFlapMode);
        o.Bool(e.hasA);
        // The face and vertex of each side are written only when that side's flag is set.
        if (e.hasA) {
          o.Int(e.faceA);
          o.Int(e.vertexA);
        }
        o.Bool(e.hasB);
        if (e.hasB) {
          o.Int(e.faceB);
          o.Int(e.vertexB);
        }
      }
    }
    o.Int(static_cast<std::int32_t>(s.texts.size()));
    for (const TvdText& t : s.texts) {
      o.Doubles(t.box.data(), 4);
      o.Double(t.lineGap);
      o.Int(static_cast<std::int32_t>(t.color));
      o.Int(t.pointSize);
      o.String(t.font, false);
      o.Int(static_cast<std::int32_t>(t.lines.size()));
      for (const std::wstring& line : t.lines) o.String(line, false);
    }
    // Pictures above are written before pictures below, each list with its own count.
    for (const auto* list : {&s.picturesAbove, &s.picturesBelow}) {
      o.Int(static_cast<std::int32_t>(list->size()));
      for (const TvdPicture& p : *list) {
        o.Doubles(p.box.data(), 4);
        o.Image(p.image);
      }
    }
    // Groups are written only in sub-version 6, each as a member count followed by the member
    // numbers.
    if (v6) {
      o.Int(s.groupCountOverride ? *s.groupCountOverride : static_cast<std::int32_t>(s.groups.size()));
      for (const auto& members : s.groups) {
        o.Int(static_cast<std::int32_t>(members.size()));
        for (std::int32_t m : members) o.Int(m);
      }
    }
  }

  const TvdSettings& st = f.settings;
  o.Bool(st.drawFlap);
  o.Bool(st.drawNumber);
  o.Bool(st.edgeIdReverse);
  o.Bool(st.colorsAndTextures);
  o.Bool(st.cullEdge);
  o.Int(st.angleEps);
  o.Bool(st.whiteBackLine);
  o.Int(st.yama);
  o.Int(st.tani);
  o.Int(st.cut);
  o.Int(st.edgeNumberFontSize);
  o.Int(st.paperId);
  // The custom width and height are written only when paperId is 11.
  if (st.paperId == 11) {
    o.Double(st.customWidth);
    o.Double(st.customHeight);
  }
  o.Int(st.landscape);
  o.Int(st.marginSide);
  o.Int(st.marginTop);
  o.Doubles(st.mountainDash.data(), 6);
  o.Doubles(st.valleyDash.data(), 6);
  o.Bool(st.overlapPaint);
  o.Double(st.defaultFlapWidth);
  if (!v4) {
    o.String(st.author, false);
    o.String(st.comment, false);
  }
  // autoMerge is written only for sub-version 6 with minor version 2 or more.
  if (v6 && f.minorVersion >= 2) o.Bool(st.autoMerge);
  // Leaving out the end marker, or adding trailing bytes, lets tests build truncated or overlong
  // files.
  if (f.writeEndMarker) o.Int(st.endMarker);
  o.bytes += f.trailing;
  return o.bytes;
}

std::vector<TvdEdge> DeriveEdges(const TvdObject& object) {
  struct Seen {
    std::int32_t face;
    bool paired = false;
  };
  // Keys are the directed vertex pairs of face corners. Each value records the face that first had
  // that pair and whether an opposite corner has since claimed it.
  std::map<std::pair<int, int>, Seen> open;  // directed (u, v) -> first corner not yet paired
  // Keeps pairs in order of first appearance, so boundary edges come out in a stable order after
  // the paired ones.
  std::vector<std::pair<std::pair<int, int>, int>> order;
  std::vector<TvdEdge> edges;
  for (std::size_t fi = 0; fi < object.faces.size(); ++fi) {
    const auto& corners = object.faces[fi].corners;
    for (std::size_t ci = 0; ci < corners.size(); ++ci) {
      int u = corners[ci].vertex, v = corners[(ci + 1) % corners.size()].vertex;
      auto reverse = open.find({v, u});
      // A corner pairs with an unclaimed opposite corner. For face 0's corner 1->0 and face 1's
      // corner 0->1 this gives faceA 0, faceB 1, vertex1 1 and vertex2 0, so vertex1 to vertex2
      // runs the way face A does.
      if (reverse != open.end() && !reverse->second.paired) {
        reverse->second.paired = true;
        TvdEdge e;
        e.faceA = reverse->second.face;
        e.faceB = static_cast<std::int32_t>(fi);
        e.vertex1 = v;
        e.vertex2 = u;
        edges.push_back(e);
        continue;
      }
      // A directed pair that is already open is not recorded again, so a second face running the
      // same way along a side gets no edge of its own.
      if (!open.count({u, v})) {
        open[{u, v}] = Seen{static_cast<std::int32_t>(fi)};
        order.push_back({{u, v}, static_cast<int>(fi)});
      }
    }
  }
  // Every pair still unclaimed becomes a boundary edge, with faceB left at its default of -1.
  for (const auto& [uv, face] : order) {
    if (open[uv].paired) continue;
    TvdEdge e;
    e.faceA = face;
    e.vertex1 = uv.first;
    e.vertex2 = uv.second;
    edges.push_back(e);
  }
  return edges;
}

TvdFile MakeTetraFile() {
  TvdFile f;
  f.key = 5;
  f.size = 1;
  f.centre = {0.5, 0.5, 0.5};
  TvdObject ob;
  ob.name = L"四面体";
  ob.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const double r3 = 1.0 / std::sqrt(3.0);
  // Each definition gives a face's vertex triple, normal, plane offset, part, and the sheet
  // position of each corner in the same order as the vertices.
  struct FaceDef {
    int v[3];
    std::array<double, 3> n;
    double plane;
    int part;
    double pos[3][2];
  };
  // The first pattern piece holds faces 0 and 1 folded along vertices 0-1, the second faces 2
  // and 3 folded along 2-3.
  const FaceDef defs[4] = {
      {{0, 2, 1}, {0, 0, -1}, 0, 0, {{0, 10}, {0, 0}, {10, 10}}},
      {{0, 1, 3}, {0, -1, 0}, 0, 0, {{0, 10}, {10, 10}, {0, 20}}},
      {{0, 3, 2}, {-1, 0, 0}, 0, 1, {{13.66, 0}, {3.66, 0}, {13.66, 10}}},
      {{1, 2, 3}, {r3, r3, r3}, -r3, 1, {{0, 13.66}, {13.66, 10}, {3.66, 0}}},
  };
  for (int fi = 0; fi < 4; ++fi) {
    TvdFace face;
    // Only face 0 uses material 0; the other faces have no material.
    face.material = fi == 0 ? 0 : -1;
    face.part = defs[fi].part;
    face.normal = defs[fi].n;
    face.plane = defs[fi].plane;
    for (int ci = 0; ci < 3; ++ci) {
      TvdCorner c;
      c.vertex = defs[fi].v[ci];
      c.x = defs[fi].pos[ci][0];
      c.y = defs[fi].pos[ci][1];
      c.u = 0.25 * ci;
      c.v = 0.5 * (fi % 2);
      // Flaps follow the parity of face index plus corner index, so each face has corners both
      // with and without flaps.
      c.flapPresent = (fi + ci) % 2 == 0;
      c.flapWidth = 4.0;
      c.flapColor = {0.25f, 0.5f, 0.75f};
      c.edgeColor = {0.0f, 0.0f, 0.5f * (ci % 2)};
      face.corners.push_back(c);
    }
    ob.faces.push_back(face);
  }
  // The tetrahedron is closed, so every corner pairs with an opposite one and DeriveEdges yields
  // six edges and no boundary edges.
  ob.edges = DeriveEdges(ob);
  for (TvdEdge& e : ob.edges) {
    bool fold01 = e.faceA == 0 && e.faceB == 1;
    bool fold23 = e.faceA == 2 && e.faceB == 3;
    // Only the shared side of faces 0 and 1 and the shared side of faces 2 and 3 become folds; the
    // other four edges are left unjoined.
    e.joined = fold01 || fold23;
  }
  f.objects.push_back(ob);

  TvdMaterial m;
  m.name = L"木目";
  m.diffuse = {0.5f, 0.25f, 0.125f, 1.0f};
  m.base = {0.5f, 0.25f, 0.125f};
  m.image = TvdImage::Gradient(4, 2);
  f.materials.push_back(m);

  TvdSheet s;
  s.scale = 10;
  // Part 0 takes faces 0 and 1 and part 1 takes faces 2 and 3, with their boxes 30 units apart
  // along x.
  for (int p = 0; p < 2; ++p) {
    TvdPart part;
    part.object = 0;
    part.box = {p * 30.0, 0, 20, 20};
    part.name = p == 0 ? L"底#" : L"側#";
    for (int fi = 2 * p; fi < 2 * p + 2; ++fi) {
      for (int ci = 0; ci < 3; ++ci) {
        int u = defs[fi].v[ci], v = defs[fi].v[(ci + 1) % 3];
        const TvdEdge* edge = nullptr;
        // The search matches either vertex order. Each pair of tetrahedron vertices has exactly
        // one edge, so a match is always found.
        for (const TvdEdge& e : ob.edges)
          if ((e.vertex1 == u && e.vertex2 == v) || (e.vertex1 == v && e.vertex2 == u)) edge = &e;
        TvdPatternEdge pe;
        if (edge->joined) {
          if (fi != edge->faceA) continue;  // the fold is recorded once, from its A side
          // Side B takes edge->vertex2 while side A takes this corner's start vertex; for the 0-1
          // fold that gives vertexA 1 and vertexB 0.
          pe.hasB = true;
          pe.faceB = edge->faceB;
          pe.vertexB = edge->vertex2;
        }
        // A corner that is not a fold gets an outline record of its own, with only side A set.
        pe.faceA = fi;
        pe.vertexA = u;
        pe.boundaryFlapMode = 0;
        pe.foldHidden = false;
        part.edges.push_back(pe);
      }
    }
    s.parts.push_back(part);
  }
  TvdText t;
  t.box = {0, 40, 30, 12};
  t.lines = {L"日本語のテキスト", L"second line"};
  t.font = L"ＭＳ ゴシック";
  t.color = 0x00336699;
  t.pointSize = 12;
  t.lineGap = 3;
  s.texts.push_back(t);
  s.picturesAbove.push_back({{50, 50, 8, 8}, TvdImage::Gradient(4, 4)});
  s.picturesBelow.push_back({{60, 0, -8, 8}, TvdImage::Gradient(2, 2)});
  s.groups = {{1, 3}, {6, 2}};  // parts 1-2, text 3, pictures 4-5, groups 6-7
  f.sheet = s;
  f.settings.author = L"作者";
  f.settings.comment = L"comment";
  // autoMerge is written here only because the file is sub-version 6 with minor version 2.
  f.settings.autoMerge = true;
  return f;
}

}  // namespace tvdtest
