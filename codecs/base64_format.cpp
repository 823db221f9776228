// The Base64 decoding tables, checked against the alphabets, and the output-length arithmetic.
#include "codecs/base64_format.h"

#include "compiler/compiler.h"

namespace {

constexpr int kFirstTableCode = '+';  // 43
constexpr int kLastTableCode = 'z';   // 122

constexpr unsigned char ValueOf(int code) {
  for (int i = 0; i < 64; ++i) {
    if (static_cast<unsigned char>(kBase64Alphabet[i]) == code)
      return static_cast<unsigned char>(i);
  }
  return 255;
}

// The URL-safe decoder takes both alphabets.
constexpr unsigned char UrlValueOf(int code) {
  if (code == '-') return 62;
  if (code == '_') return 63;
  return ValueOf(code);
}

}  // namespace

// Ten codes per row, from '+' (43) to 'z' (122).
#define QVZ_TABLE_ROW(c)                                                                      \
  ValueOf(c), ValueOf(c + 1), ValueOf(c + 2), ValueOf(c + 3), ValueOf(c + 4), ValueOf(c + 5), \
      ValueOf(c + 6), ValueOf(c + 7), ValueOf(c + 8), ValueOf(c + 9)

constexpr unsigned char kBase64DecodeTable[80] = {
    QVZ_TABLE_ROW(43), QVZ_TABLE_ROW(53), QVZ_TABLE_ROW(63),  QVZ_TABLE_ROW(73),
    QVZ_TABLE_ROW(83), QVZ_TABLE_ROW(93), QVZ_TABLE_ROW(103), QVZ_TABLE_ROW(113)};

#undef QVZ_TABLE_ROW
#define QVZ_TABLE_ROW(c)                                                                     \
  UrlValueOf(c), UrlValueOf(c + 1), UrlValueOf(c + 2), UrlValueOf(c + 3), UrlValueOf(c + 4), \
      UrlValueOf(c + 5), UrlValueOf(c + 6), UrlValueOf(c + 7), UrlValueOf(c + 8),            \
      UrlValueOf(c + 9)

constexpr unsigned char kBase64UrlDecodeTable[80] = {
    QVZ_TABLE_ROW(43), QVZ_TABLE_ROW(53), QVZ_TABLE_ROW(63),  QVZ_TABLE_ROW(73),
    QVZ_TABLE_ROW(83), QVZ_TABLE_ROW(93), QVZ_TABLE_ROW(103), QVZ_TABLE_ROW(113)};

#undef QVZ_TABLE_ROW

namespace {

// The table must cover exactly the range from '+' to 'z', give every alphabet character its
// index and hold 255 for the 16 codes in that range that are not in the alphabet.
constexpr bool TableMatchesAlphabet() {
  static_assert(kLastTableCode - kFirstTableCode + 1 == 80);
  for (int i = 0; i < 64; ++i) {
    const int code = static_cast<unsigned char>(kBase64Alphabet[i]);
    if (code < kFirstTableCode || code > kLastTableCode) return false;
    if (kBase64DecodeTable[code - kFirstTableCode] != i) return false;
  }
  int foreign = 0;
  for (unsigned char v : kBase64DecodeTable) foreign += v == 255;
  return foreign == 16;
}
static_assert(TableMatchesAlphabet());

// The URL-safe table: the standard one with "-" and "_" added, so 14 codes are foreign.
constexpr bool UrlTableExtendsStandard() {
  int foreign = 0;
  for (int i = 0; i < 80; ++i) {
    const int code = kFirstTableCode + i;
    const unsigned char v = kBase64UrlDecodeTable[i];
    foreign += v == 255;
    if (code == '-' || code == '_') {
      if (v != (code == '-' ? 62 : 63)) return false;
    } else if (v != kBase64DecodeTable[i]) {
      return false;
    }
  }
  for (int i = 0; i < 64; ++i) {
    const int code = static_cast<unsigned char>(kBase64UrlAlphabet[i]);
    if (kBase64UrlDecodeTable[code - kFirstTableCode] != i) return false;
  }
  return foreign == 14;
}
static_assert(UrlTableExtendsStandard());

}  // namespace

int64_t Base64EncodedLength(int64_t length, int64_t breakposition, int64_t breakLength) {
  if (length <= 0) return 0;
  const int64_t groups = length / 3 + (length % 3 != 0);
  int64_t total = 0;
  if (QVZ_MUL_OVERFLOWS(groups, int64_t{4}, &total)) return -1;
  if (breakposition <= 0 || breakLength <= 0) return total;
  const int64_t groupsPerLine = breakposition / 4 + (breakposition % 4 != 0);
  int64_t breakBytes = 0;
  if (QVZ_MUL_OVERFLOWS(groups / groupsPerLine, breakLength, &breakBytes)) return -1;
  if (QVZ_ADD_OVERFLOWS(total, breakBytes, &total)) return -1;
  return total;
}
