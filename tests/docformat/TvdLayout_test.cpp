/*
 * Tests the byte layout of documents: ByteWriter writes little-endian numbers, length-counted
 * strings whose bytes are shifted by a key, and zlib image blocks, and ByteReader reads them back,
 * throwing FormatError whenever a read would pass the end or a value breaks a rule. Alongside
 * these the tests check the free functions that pick a string key from the face count and a code
 * page from a header, inflate an image block, and read a whole file. Each case writes with
 * ByteWriter, copies the bytes with Bytes, and reads them through ReaderOf.
 */
#include "docformat/TvdLayout.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using namespace tvd;

namespace {

// Copies a string's characters, such as a writer's output, into a byte vector a reader can be
// built over.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Callers keep the vector in a named local for as long as the returned reader is used.
ByteReader ReaderOf(const std::vector<std::uint8_t>& b) { return ByteReader(b.data(), b.size()); }

}  // namespace

TEST(TvdLayoutPrimitives, AreLittleEndianAndReadBack) {
  ByteWriter w;
  w.Int(0x01020304);
  w.Double(1.0);
  w.Float(-2.5f);
  w.Bool(true);
  w.Color(0x00336699u);
  const std::string& b = w.bytes();
  // Int 4, Double 8, Float 4, Bool 1 and Color 4 bytes: 21 in all, with no padding between them.
  ASSERT_EQ(b.size(), 4u + 8u + 4u + 1u + 4u);
  EXPECT_EQ(std::string(b.data(), 4), std::string("\x04\x03\x02\x01", 4));
  // 1.0 is the IEEE double 0x3FF0000000000000, so little-endian it ends in F0 3F; the Color starts
  // at offset 4 + 8 + 4 + 1 = 17.
  EXPECT_EQ(std::string(b.data() + 4, 8), std::string("\0\0\0\0\0\0\xF0\x3F", 8));
  EXPECT_EQ(std::string(b.data() + 17, 4), std::string("\x99\x66\x33\x00", 4));

  auto bytes = Bytes(b);
  ByteReader r = ReaderOf(bytes);
  EXPECT_EQ(r.Int(), 0x01020304);
  EXPECT_EQ(r.Double(), 1.0);
  EXPECT_EQ(r.Float(), -2.5f);
  EXPECT_TRUE(r.Bool());
  EXPECT_EQ(r.Color(), 0x00336699u);
  EXPECT_TRUE(r.AtEnd());
  // All 21 bytes have been read, so one more byte is past the end.
  EXPECT_THROW(r.Bool(), FormatError);
}

TEST(TvdLayoutPrimitives, AnyNonzeroByteIsTrue) {
  std::vector<std::uint8_t> b = {0, 1, 2, 0xFF};
  ByteReader r = ReaderOf(b);
  EXPECT_FALSE(r.Bool());
  EXPECT_TRUE(r.Bool());
  EXPECT_TRUE(r.Bool());
  EXPECT_TRUE(r.Bool());
}

// A read that fails leaves the position where it was, so the Take(3) after the refused Take(4)
// still gets all three bytes.
TEST(TvdLayoutPrimitives, ReadsNeverPassTheEnd) {
  std::vector<std::uint8_t> three = {1, 2, 3};
  {
    ByteReader r = ReaderOf(three);
    EXPECT_THROW(r.Int(), FormatError);
  }
  {
    ByteReader r = ReaderOf(three);
    EXPECT_THROW(r.Double(), FormatError);
  }
  {
    ByteReader r = ReaderOf(three);
    EXPECT_THROW(r.Take(4), FormatError);
    EXPECT_EQ(r.position(), 0u);
    EXPECT_NO_THROW(r.Take(3));
  }
  {
    // A string whose count runs past the end.
    ByteWriter w;
    // The count says 100 bytes, but only 3 follow.
    w.Int(100);
    w.Raw("abc", 3);
    auto b = Bytes(w.bytes());
    ByteReader r = ReaderOf(b);
    EXPECT_THROW(r.MultiByteString(932, 0), FormatError);
  }
  {
    ByteWriter w;
    w.Int(-1);
    auto b = Bytes(w.bytes());
    ByteReader r = ReaderOf(b);
    EXPECT_THROW(r.Utf16String(0), FormatError);
  }
}

// Infinity, NaN and 2e15 are all refused, so FiniteDouble also bounds the size. UnitFloat clamps
// into 0 to 1 instead of throwing: -0.5 gives 0, 7 gives 1, NaN gives 0 and infinity gives 1.
TEST(TvdLayoutPrimitives, FiniteDoublesAndUnitFloats) {
  ByteWriter w;
  w.Double(std::numeric_limits<double>::infinity());
  w.Double(std::nan(""));
  w.Double(2e15);
  w.Double(-3.5);
  for (float f : {-0.5f, 0.25f, 7.0f, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity()})
    w.Float(f);
  auto b = Bytes(w.bytes());
  ByteReader r = ReaderOf(b);
  EXPECT_THROW(r.FiniteDouble(), FormatError);
  EXPECT_THROW(r.FiniteDouble(), FormatError);
  EXPECT_THROW(r.FiniteDouble(), FormatError);
  EXPECT_EQ(r.FiniteDouble(), -3.5);
  EXPECT_EQ(r.UnitFloat(), 0.0f);
  EXPECT_EQ(r.UnitFloat(), 0.25f);
  EXPECT_EQ(r.UnitFloat(), 1.0f);
  EXPECT_EQ(r.UnitFloat(), 0.0f);
  EXPECT_EQ(r.UnitFloat(), 1.0f);
}

// Count(recordBytes) accepts a count only if count records of that size fit in the bytes left. For
// example 3 x 85 = 255 fits in 255, but 4 x 85 = 340 does not. The last case, 0x7FFFFFFF x 22, is
// near 47 billion: it is refused although it is past 32 bits.
TEST(TvdLayoutPrimitives, CountsAreCheckedAgainstTheBytesLeft) {
  struct Case {
    std::int32_t count;
    std::size_t recordBytes;
    std::size_t bytesAfter;
    bool accepted;
  } cases[] = {
      {0, 24, 0, true},          {1, 24, 24, true},   {1, 24, 23, false},
      {3, 85, 255, true},        {4, 85, 255, false}, {-1, 24, 100, false},
      {0x7FFFFFFF, 22, 1000, false},
  };
  for (const Case& c : cases) {
    ByteWriter w;
    w.Int(c.count);
    w.bytes().append(c.bytesAfter, '\0');
    auto b = Bytes(w.bytes());
    ByteReader r = ReaderOf(b);
    if (c.accepted)
      EXPECT_EQ(r.Count(c.recordBytes), static_cast<std::size_t>(c.count)) << c.count << " x " << c.recordBytes;
    else
      EXPECT_THROW(r.Count(c.recordBytes), FormatError) << c.count << " x " << c.recordBytes;
  }
}

// The 4-byte count includes the terminating NUL, one byte for multibyte text and two for UTF-16. A
// multibyte string adds the key to every byte but its last, so "AB" with key 3 is "DE" then an
// unshifted NUL. UTF-16 shifts every byte modulo 256.
TEST(TvdLayoutStrings, EmptyStringsAndTheShift) {
  {
    ByteWriter w;
    w.MultiByteString(L"", 932, 0);
    EXPECT_EQ(w.bytes(), std::string("\x01\0\0\0\0", 5));
  }
  {
    ByteWriter w;
    w.MultiByteString(L"", 932, 7);  // the NUL is never shifted
    EXPECT_EQ(w.bytes(), std::string("\x01\0\0\0\0", 5));
  }
  {
    ByteWriter w;
    w.Utf16String(L"", 0);
    EXPECT_EQ(w.bytes(), std::string("\x02\0\0\0\0\0", 6));
  }
  {
    ByteWriter w;
    w.Utf16String(L"", 9);  // both NUL bytes are shifted
    EXPECT_EQ(w.bytes(), std::string("\x02\0\0\0\x09\x09", 6));
  }
  {
    ByteWriter w;
    w.MultiByteString(L"AB", 1252, 3);
    EXPECT_EQ(w.bytes(), std::string("\x03\0\0\0DE\0", 7));
  }
  {
    ByteWriter w;
    w.Utf16String(L"A", 255);  // 'A' 0x41 -> 0x40, the zero bytes wrap to 0xFF
    EXPECT_EQ(w.bytes(), std::string("\x04\0\0\0\x40\xFF\xFF\xFF", 8));
  }
}

// Keys 0 and 255 are the edges of the byte range. The texts include a character beyond the BMP,
// which takes a surrogate pair, and Japanese text through code page 932.
TEST(TvdLayoutStrings, RoundTripWithEveryKind) {
  const std::wstring texts[] = {L"", L"a", L"plain ASCII text", L"日本語のテキスト", L"\U0001F600 beyond the BMP"};
  for (int key : {0, 1, 128, 255}) {
    for (const std::wstring& t : texts) {
      ByteWriter w;
      w.Utf16String(t, key);
      auto b = Bytes(w.bytes());
      ByteReader r = ReaderOf(b);
      EXPECT_EQ(r.Utf16String(key), t) << "key " << key;
      EXPECT_TRUE(r.AtEnd());
    }
    for (const std::wstring& t : {std::wstring(L""), std::wstring(L"abc"), std::wstring(L"日本語")}) {
      ByteWriter w;
      w.MultiByteString(t, 932, key);
      auto b = Bytes(w.bytes());
      ByteReader r = ReaderOf(b);
      EXPECT_EQ(r.MultiByteString(932, key), t) << "key " << key;
      EXPECT_TRUE(r.AtEnd());
    }
  }
}

// On reading, every byte but the last is unshifted, and the text ends at the first NUL that
// unshifting makes. The stored 0 + 2 becomes NUL, so only "ab" is returned.
TEST(TvdLayoutStrings, ReadingStopsAtTheFirstNul) {
  {
    // Multibyte: "ab", NUL, "cd", and a last byte that is not unshifted.
    std::vector<std::uint8_t> b = {6, 0, 0, 0, 'a' + 2, 'b' + 2, 0 + 2, 'c' + 2, 'd' + 2, 0};
    ByteReader r = ReaderOf(b);
    EXPECT_EQ(r.MultiByteString(1252, 2), L"ab");
  }
  {
    // A one-byte string is never unshifted: its only byte is the NUL.
    std::vector<std::uint8_t> b = {1, 0, 0, 0, 0};
    ByteReader r = ReaderOf(b);
    EXPECT_EQ(r.MultiByteString(932, 200), L"");
  }
  {
    // Without a NUL the text runs to the end of the bytes (the last one included).
    std::vector<std::uint8_t> b = {2, 0, 0, 0, 'x', 'y'};
    ByteReader r = ReaderOf(b);
    EXPECT_EQ(r.MultiByteString(1252, 0), L"xy");
  }
  {
    // UTF-16: "A", NUL unit, "B"; and an odd count whose last byte is dropped.
    std::vector<std::uint8_t> b = {6, 0, 0, 0, 'A', 0, 0, 0, 'B', 0};
    ByteReader r = ReaderOf(b);
    EXPECT_EQ(r.Utf16String(0), L"A");
    std::vector<std::uint8_t> odd = {3, 0, 0, 0, 'C', 0, 'D'};
    ByteReader r2 = ReaderOf(odd);
    EXPECT_EQ(r2.Utf16String(0), L"C");
  }
}

// The key is faces % 255 + 1, always 1 to 255. So 254 gives 255, 255 wraps to 1, and 200000 gives
// 80 + 1 = 81.
TEST(TvdLayoutKey, FollowsTheFaceCount) {
  struct Case {
    std::int64_t faces;
    int key;
  } cases[] = {{0, 1}, {1, 2}, {12, 13}, {254, 255}, {255, 1}, {256, 2}, {200000, 200000 % 255 + 1}};
  for (const Case& c : cases) EXPECT_EQ(StringKeyForFaceCount(c.faces), c.key) << c.faces;
}

// Leading blanks are skipped, then an optional sign and the digits up to the first non-digit are
// read. No digits, or a value past int, gives 0, so "99999999999" gives 0 and "12 34" gives 12.
TEST(TvdLayoutCodePage, ParsesLikeADecimalInteger) {
  struct Case {
    const wchar_t* text;
    int value;
  } cases[] = {
      {L"932", 932},   {L"  1252", 1252}, {L"\t-12x", -12},       {L"+5", 5}, {L"abc", 0},
      {L"", 0},        {L"65001 ", 65001}, {L"99999999999", 0},   {L"-", 0},  {L"12 34", 12},
      {L"Sfhit-JIS", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCodePageNumber(c.text), c.value) << "'" << c.text << "'";
}

// DocumentCodePage(sub-version, writer, stored text, fallback): the single spelling IsShiftJisName
// accepts, in any case, gives 932 under every rule here. A stored 0 or a non-number gives the
// fallback.
TEST(TvdLayoutCodePage, RuleOfEveryGeneration) {
  // 777 differs from every code page these cases can produce, so an expected fb shows the fallback
  // was taken.
  const int fb = 777;  // a fallback no rule would make up
  struct Case {
    int sub, writer;
    const wchar_t* text;
    int expected;
  } cases[] = {
      // Sub-version 6: the stored number counts except for writers up to 300 and 400.
      {6, 423, L"1252", 1252},
      {6, 423, L"0", fb},
      {6, 423, L"junk", fb},
      {6, 301, L"936", 936},
      {6, 399, L"949", 949},
      {6, 401, L"950", 950},
      {6, 300, L"1252", fb},
      {6, 300, L"Sfhit-JIS", 932},
      {6, 400, L"sFHIT-jis", 932},
      {6, 400, L"1252", fb},
      {6, 0, L"Sfhit-JIS", 932},
      // Sub-versions 4 and 5: only writers 301 and 401 have their number read.
      {5, 423, L"1252", fb},
      {5, 423, L"SFHIT-JIS", 932},
      {5, 301, L"1252", 1252},
      {5, 401, L"1252", 1252},
      {5, 401, L"0", fb},
      {4, 423, L"Sfhit-JIS", 932},
      {4, 302, L"932", fb},
      {4, 301, L"Shift-JIS", fb},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DocumentCodePage(c.sub, c.writer, c.text, fb), c.expected)
        << "sub " << c.sub << " writer " << c.writer << " '" << c.text << "'";
}

// These expectations hold only where the system ANSI code page is 932. ConversionCodePage maps 0
// to that page and passes other numbers through. IsShiftJisName ignores case, but it takes only
// that exact spelling with no trailing blank.
TEST(TvdLayoutCodePage, SystemCodePageAndText) {
  EXPECT_EQ(FallbackCodePage(), 932);  // the system ANSI code page is a double-byte one
  EXPECT_EQ(ConversionCodePage(0), 932u);
  EXPECT_EQ(ConversionCodePage(1252), 1252u);
  EXPECT_EQ(CodePageText(932), L"932");
  EXPECT_EQ(CodePageText(0), L"0");
  EXPECT_TRUE(IsShiftJisName(L"sfhit-jis"));
  EXPECT_FALSE(IsShiftJisName(L"Shift-JIS"));
  EXPECT_FALSE(IsShiftJisName(L"Sfhit-JIS "));
}

// FirstLine takes bytes up to and including the first line feed, at most 511 of them, and moves
// the position past them. "version 3\n" is 10 bytes. With no line feed it takes everything left,
// and empty input throws.
TEST(TvdLayoutFirstLine, TakesOneLineOfAtMost511Bytes) {
  {
    auto b = Bytes(std::string("version 3\nrest"));
    ByteReader r = ReaderOf(b);
    EXPECT_EQ(r.FirstLine(), "version 3\n");
    EXPECT_EQ(r.position(), 10u);
  }
  {
    auto b = Bytes(std::string(600, 'x'));
    ByteReader r = ReaderOf(b);
    EXPECT_EQ(r.FirstLine().size(), 511u);
  }
  {
    auto b = Bytes(std::string("no line feed"));
    ByteReader r = ReaderOf(b);
    EXPECT_EQ(r.FirstLine(), "no line feed");
    EXPECT_TRUE(r.AtEnd());
  }
  {
    std::vector<std::uint8_t> empty;
    ByteReader r = ReaderOf(empty);
    EXPECT_THROW(r.FirstLine(), FormatError);
  }
}

namespace {

// The zlib stream compress makes of the bytes, built in a buffer of compressBound size and then
// cut to the length compress reports. It is the reference the block streams are compared with.
std::string Compressed(const std::vector<unsigned char>& raw) {
  uLongf bound = compressBound(static_cast<uLong>(raw.size()));
  std::string out(bound, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &bound, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  out.resize(bound);
  return out;
}

// Points the view into the string, so the string must outlive the view. No header is involved.
ImageBlockView View(int w, int h, const std::string& stream) {
  ImageBlockView v;
  v.width = w;
  v.height = h;
  v.stream = reinterpret_cast<const std::uint8_t*>(stream.data());
  v.streamLength = stream.size();
  return v;
}

}  // namespace

TEST(TvdLayoutImages, BlockRoundTrip) {
  std::vector<unsigned char> pixels(5 * 3 * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);
  ByteWriter w;
  // Five by three pixels of three bytes each is 45 bytes.
  EXPECT_EQ(w.ImageBlock(5, 3, pixels.data(), pixels.size()), Z_OK);
  auto b = Bytes(w.bytes());
  ByteReader r = ReaderOf(b);
  ImageBlockView block = r.ImageBlock();
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(block.width, 5);
  EXPECT_EQ(block.height, 3);
  std::vector<unsigned char> out;
  ASSERT_TRUE(InflateImageBlock(block, out));
  EXPECT_EQ(out, pixels);
}

// The block's stream is what zlib's compress makes of the pixels, however many pieces of output
// it is written in: a picture of a few bytes, one that compresses well, and one that does not.
TEST(TvdLayoutImages, BlockStreamIsZlibsCompress) {
  // The second picture is 3 << 22 bytes, 4,194,304 pixels of zeros; the noise is 3 << 20 bytes,
  // each the top byte of a linear congruential step.
  std::vector<std::vector<unsigned char>> pictures = {std::vector<unsigned char>(3, 9), std::vector<unsigned char>(3u << 22, 0)};
  std::vector<unsigned char> noise(3u << 20);
  std::uint32_t state = 7;
  for (unsigned char& b : noise) b = static_cast<unsigned char>((state = state * 1664525u + 1013904223u) >> 24);
  pictures.push_back(noise);
  for (const auto& pixels : pictures) {
    const int w = static_cast<int>(pixels.size() / 3);
    ByteWriter writer;
    // The leading 77 shows that the block is appended after existing bytes, laid out as width,
    // height, stream length and stream.
    writer.Int(77);
    ASSERT_EQ(writer.ImageBlock(w, 1, pixels.data(), pixels.size()), Z_OK);
    const std::string stream = Compressed(pixels);
    ByteWriter expected;
    expected.Int(77);
    expected.Int(w);
    expected.Int(1);
    expected.Int(static_cast<std::int32_t>(stream.size()));
    expected.Raw(stream.data(), stream.size());
    EXPECT_TRUE(writer.bytes() == expected.bytes()) << pixels.size() << " bytes";
  }
}

// InflateImageBlock accepts a block only if both sides are positive and within kMaxImageSide and
// the stream inflates to exactly w x h x 3 bytes. 2 x 2 pixels need 12, so streams of 9 or 15
// bytes are refused. 0x10000 squared is 2^32, which wraps a 32-bit product to 0.
TEST(TvdLayoutImages, RefusedBlocksGiveNoImage) {
  std::vector<unsigned char> twelve(12, 0x5A);  // 2 x 2 pixels
  std::vector<unsigned char> nine(9, 0x5A);
  std::vector<unsigned char> fifteen(15, 0x5A);
  std::string ok = Compressed(twelve);
  std::string damaged = ok;
  damaged[damaged.size() / 2] ^= 0x55;
  std::string truncated = ok.substr(0, ok.size() - 3);
  // A large blank image compresses to a short stream; a block claiming far more pixels than
  // such a stream could ever give is refused before anything is allocated.
  struct Case {
    const char* what;
    int w, h;
    std::string stream;
    bool accepted;
  } cases[] = {
      {"exact", 2, 2, ok, true},
      {"zero width", 0, 2, ok, false},
      {"zero height", 2, 0, ok, false},
      {"negative sides", -2, -2, ok, false},
      {"one negative side", -2, 2, ok, false},
      {"stream gives fewer bytes", 2, 2, Compressed(nine), false},
      {"stream gives more bytes", 2, 2, Compressed(fifteen), false},
      {"damaged stream", 2, 2, damaged, false},
      {"truncated stream", 2, 2, truncated, false},
      {"empty stream", 2, 2, std::string(), false},
      {"side above the cap", static_cast<int>(kMaxImageSide) + 1, 1, ok, false},
      {"more pixels than the stream can hold", 2000, 2000, ok, false},
      {"product overflowing 32 bits", 0x10000, 0x10000, std::string(4096, 'x'), false},
  };
  for (const Case& c : cases) {
    // Filled with 1s first, so a refused block can be seen to empty the output.
    std::vector<unsigned char> out(3, 1);
    bool got = InflateImageBlock(View(c.w, c.h, c.stream), out);
    EXPECT_EQ(got, c.accepted) << c.what;
    if (got)
      EXPECT_EQ(out, twelve) << c.what;
    else
      EXPECT_TRUE(out.empty()) << c.what;
  }
}

// 2048 x 2048 x 3 = 12,582,912 zero bytes compress to a tiny stream. The bound of pixels against
// stream length must still let them through.
TEST(TvdLayoutImages, BlankImagesCompressedToTheLimitAreAccepted) {
  for (int side : {1, 64, 2048}) {
    std::vector<unsigned char> blank(static_cast<std::size_t>(side) * side * 3, 0);
    std::string stream = Compressed(blank);
    std::vector<unsigned char> out;
    EXPECT_TRUE(InflateImageBlock(View(side, side, stream), out)) << side;
    EXPECT_EQ(out.size(), blank.size());
  }
}

TEST(TvdLayoutImages, StreamSizeIsCheckedAgainstTheBytesLeft) {
  ByteWriter w;
  w.Int(2);
  w.Int(2);
  // Only 3 bytes follow the stream length.
  w.Int(50);  // more than what follows
  w.Raw("abc", 3);
  auto b = Bytes(w.bytes());
  ByteReader r = ReaderOf(b);
  EXPECT_THROW(r.ImageBlock(), FormatError);

  ByteWriter n;
  n.Int(2);
  n.Int(2);
  // A negative stream length is refused as well.
  n.Int(-4);
  auto nb = Bytes(n.bytes());
  ByteReader nr = ReaderOf(nb);
  EXPECT_THROW(nr.ImageBlock(), FormatError);
}

TEST(TvdLayoutFiles, WholeFileIsReadOrNothing) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps concurrent test runs apart.
  const fs::path dir = fs::temp_directory_path() / ("tvd_layout_files_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string content(200000, '\0');
  // i * 13 + (i >> 8) keeps the bytes from repeating with a short period, so a misplaced chunk
  // shows in the comparison.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 + (i >> 8));
  {
    std::ofstream out(dir / "big.bin", std::ios::binary);
    out << content;
  }
  { std::ofstream empty(dir / "empty.bin", std::ios::binary); }
  // Pre-filled, so success must replace the contents rather than append to them.
  std::vector<std::uint8_t> bytes(5, 1);
  EXPECT_TRUE(ReadWholeFile(Utf8ToWide((dir / "big.bin").string()), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
  EXPECT_TRUE(ReadWholeFile(Utf8ToWide((dir / "empty.bin").string()), bytes));
  EXPECT_TRUE(bytes.empty());
  // Refilled, so each failure can be seen to leave the vector empty.
  bytes.assign(3, 7);
  EXPECT_FALSE(ReadWholeFile(Utf8ToWide((dir / "missing.bin").string()), bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(ReadWholeFile(Utf8ToWide(dir.string()), bytes));  // a folder
  fs::remove_all(dir);
}
