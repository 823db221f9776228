// Text conversion on Windows, through UTF-16 with the system's code pages. Like iconv on
// POSIX it refuses what does not convert: invalid input fails, and so does a character the
// target cannot hold, where Windows would otherwise put a '?' or a look-alike in its place.
#include <windows.h>

#include <algorithm>
#include <climits>

#include "interface/REALplugin.h"
#include "simhost/conversion.h"

namespace simhost::detail {
namespace {

enum class Form { CodePage, Latin1, Ascii, Utf16, Utf32 };

struct Encoding {
  Form form;
  UINT codePage = 0;
};

bool Lookup(uint32_t encoding, Encoding *out) {
  switch (encoding) {
    case kREALEncodingMacRoman:
      *out = {Form::CodePage, 10000};
      return true;
    case kREALEncodingWindowsLatin1:
      *out = {Form::CodePage, 1252};
      return true;
    case kREALEncodingUTF8:
      *out = {Form::CodePage, CP_UTF8};
      return true;
    // These three are plain arithmetic; Windows' own tables for them map some bytes and
    // characters they do not hold to look-alikes.
    case kREALEncodingISOLatin1:
      *out = {Form::Latin1};
      return true;
    case kREALEncodingASCII:
      *out = {Form::Ascii};
      return true;
    case kREALEncodingUTF16:
      *out = {Form::Utf16};  // host byte order on x86-64: little-endian, as wchar_t
      return true;
    case kREALEncodingUTF32:
      *out = {Form::Utf32};
      return true;
    default:
      return false;
  }
}

// Bytes that Windows-1252 leaves undefined; Windows maps them to the C1 controls of the same
// number, iconv refuses them, and so does this host, both ways.
bool UndefinedIn1252(uint32_t u) {
  return u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D;
}

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Windows takes lengths as int; longer texts are refused rather than cut in the middle of a
// character.
bool FitsInt(size_t n) { return n <= static_cast<size_t>(INT_MAX); }

bool ToWide(const Encoding &from, const char *bytes, size_t length, std::wstring *wide) {
  wide->clear();
  if (length == 0) return true;
  const auto *u = reinterpret_cast<const unsigned char *>(bytes);
  switch (from.form) {
    case Form::Latin1:
      wide->assign(u, u + length);
      return true;
    case Form::Ascii:
      for (size_t i = 0; i < length; ++i) {
        if (u[i] >= 0x80) return false;
        wide->push_back(static_cast<wchar_t>(u[i]));
      }
      return true;
    case Form::Utf16:
      if (length % 2 != 0) return false;
      wide->resize(length / 2);
      for (size_t i = 0; i < length / 2; ++i)
        (*wide)[i] = static_cast<wchar_t>(u[2 * i] | (u[2 * i + 1] << 8));
      return true;
    case Form::Utf32:
      if (length % 4 != 0) return false;
      for (size_t i = 0; i < length; i += 4) {
        const uint32_t c = u[i] | (u[i + 1] << 8) | (u[i + 2] << 16) | (uint32_t{u[i + 3]} << 24);
        if (c > 0x10FFFF || IsHighSurrogate(c) || IsLowSurrogate(c)) return false;
        if (c < 0x10000) {
          wide->push_back(static_cast<wchar_t>(c));
        } else {
          wide->push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
          wide->push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
      }
      return true;
    case Form::CodePage: {
      if (!FitsInt(length)) return false;
      const int n = MultiByteToWideChar(from.codePage, MB_ERR_INVALID_CHARS, bytes,
                                        static_cast<int>(length), nullptr, 0);
      if (n <= 0) return false;
      wide->resize(static_cast<size_t>(n));
      if (MultiByteToWideChar(from.codePage, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(length),
                              wide->data(), n) != n)
        return false;
      return from.codePage != 1252 || std::none_of(wide->begin(), wide->end(), [](wchar_t w) {
               return UndefinedIn1252(static_cast<uint16_t>(w));
             });
    }
  }
  return false;
}

// Each UTF-16 unit paired where it must be; a lone surrogate converts to nothing.
bool WellFormed(const std::wstring &wide) {
  for (size_t i = 0; i < wide.size(); ++i) {
    const uint32_t u = static_cast<uint16_t>(wide[i]);
    if (IsLowSurrogate(u)) return false;
    if (IsHighSurrogate(u)) {
      if (i + 1 == wide.size() || !IsLowSurrogate(static_cast<uint16_t>(wide[i + 1]))) return false;
      ++i;
    }
  }
  return true;
}

bool FromWide(const Encoding &to, const std::wstring &wide, std::string *out) {
  out->clear();
  if (wide.empty()) return true;
  switch (to.form) {
    case Form::Latin1:
    case Form::Ascii: {
      const uint32_t limit = to.form == Form::Latin1 ? 0x100 : 0x80;
      for (wchar_t w : wide) {
        if (static_cast<uint16_t>(w) >= limit) return false;
        out->push_back(static_cast<char>(w));
      }
      return true;
    }
    case Form::Utf16:
      for (wchar_t w : wide) {
        out->push_back(static_cast<char>(w & 0xFF));
        out->push_back(static_cast<char>((w >> 8) & 0xFF));
      }
      return true;
    case Form::Utf32:
      for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t c = static_cast<uint16_t>(wide[i]);
        if (IsHighSurrogate(c))
          c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(wide[++i]) - 0xDC00);
        for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>(c >> shift));
      }
      return true;
    case Form::CodePage: {
      if (!FitsInt(wide.size())) return false;
      if (to.codePage == 1252 && std::any_of(wide.begin(), wide.end(), [](wchar_t w) {
            return UndefinedIn1252(static_cast<uint16_t>(w));
          }))
        return false;
      const bool utf8 = to.codePage == CP_UTF8;
      // UTF-8 takes neither flag nor default character; a code page says when it used one.
      const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
      BOOL usedDefault = FALSE;
      BOOL *usedDefaultOut = utf8 ? nullptr : &usedDefault;
      const int units = static_cast<int>(wide.size());
      const int n = WideCharToMultiByte(to.codePage, flags, wide.data(), units, nullptr, 0, nullptr,
                                        usedDefaultOut);
      if (n <= 0 || usedDefault) return false;
      out->resize(static_cast<size_t>(n));
      return WideCharToMultiByte(to.codePage, flags, wide.data(), units, out->data(), n, nullptr,
                                 usedDefaultOut) == n &&
             !usedDefault;
    }
  }
  return false;
}

}  // namespace

bool ConvertText(const char *bytes, int64_t length, uint32_t from, uint32_t to, std::string *out) {
  Encoding source, target;
  if (!Lookup(from, &source) || !Lookup(to, &target) || length < 0) return false;
  if (from == to) {
    out->assign(bytes, static_cast<size_t>(length));
    return true;
  }
  std::wstring wide;
  if (!ToWide(source, bytes, static_cast<size_t>(length), &wide) || !WellFormed(wide)) return false;
  return FromWide(target, wide, out);
}

}  // namespace simhost::detail
