// The host's string entry points. A nil handle is the empty string throughout.
#include <cstdlib>
#include <cstring>
#include <string>

#include "simhost/conversion.h"
#include "simhost/internal.h"

namespace simhost::detail {
namespace {

// Static storage keeps this pointer valid for the whole run, so a nil string can be read like any
// other.
const char kEmpty[1] = {'\0'};

// A host that lacks one half of the lock pair counts no holds of the plug-in on strings: the
// half it has cannot be balanced by the plug-in.
bool CountsStringHolds(const HostState *h) { return h == nullptr || h->countsStringHolds; }

void LockString(REALstring s) {
  RecordEntry(CurrentHost(), "REALLockString");
  // UnlockString makes the same test, so a host that doesn't count holds skips both halves and
  // never drops a hold it didn't add.
  if (s == nullptr || !CountsStringHolds(CurrentHost())) return;
  if (StringRecord *rec = LiveString(s, "REALLockString")) AddHold(rec, true, "REALLockString");
}

void UnlockString(REALstring s) {
  RecordEntry(CurrentHost(), "REALUnlockString");
  if (s == nullptr || !CountsStringHolds(CurrentHost())) return;
  if (StringRecord *rec = LiveString(s, "REALUnlockString"))
    DropHold(rec, true, "REALUnlockString");
}

// The pointer returned is the record's own bytes, not a copy, so the caller must not free it. Text
// with zero bytes inside needs LenB for its true size.
const char *GetCString(REALstring s) {
  RecordEntry(CurrentHost(), "StringGetCString");
  if (s == nullptr) return kEmpty;
  StringRecord *rec = LiveString(s, "StringGetCString");
  return rec ? rec->bytes : kEmpty;
}

// Gives the stored byte count without scanning for a zero, so "a\0b" counts as 3.
int64_t LenB(REALstring s) {
  RecordEntry(CurrentHost(), "LenB");
  if (s == nullptr) return 0;
  StringRecord *rec = LiveString(s, "LenB");
  return rec ? rec->length : 0;
}

void *LoadGlobalMethod(const char *moduleName, const char *declaration) {
  RecordEntry(CurrentHost(), "REALLoadGlobalMethod");
  // The declaration must match character for character, so "LenB(s as string) as integer", without
  // the inner spaces, gets nullptr. The null test must come before strcmp.
  if (moduleName == nullptr && declaration != nullptr &&
      strcmp(declaration, "LenB( s as string ) as integer") == 0)
    return Address<LenBProc, LenB>();
  return nullptr;
}

uint32_t GetStringEncoding(REALstring s) {
  RecordEntry(CurrentHost(), "REALGetStringEncoding");
  if (s == nullptr) return kREALEncodingNone;
  StringRecord *rec = LiveString(s, "REALGetStringEncoding");
  return rec ? rec->encoding : static_cast<uint32_t>(kREALEncodingNone);
}

// Fills the record with a converted copy that stays allocated until DisposeStringData takes the
// record back. The record is written only after the last check, so each return of false leaves it
// as the caller had it.
bool GetStringData(REALstring s, uint32_t encoding, REALstringData *out) {
  HostState *h = CurrentHost();
  RecordEntry(h, "PluginGetStringData", -1, encoding);
  if (out == nullptr) {
    RecordBreach(h, nullptr, "PluginGetStringData got a null record");
    return false;
  }
  if (s == nullptr || h == nullptr) return false;
  StringRecord *rec = LiveString(s, "PluginGetStringData");
  if (rec == nullptr) return false;
  std::string text;
  if (!ConvertText(rec->bytes, rec->length, rec->encoding, encoding, &text)) return false;
  // Exact size, so that a read past the text shows; the zero byte only when configured.
  const bool terminate = h->config.terminateStringData;
  // Converted text of 3 bytes takes 3 bytes here, or 4 with the terminator.
  char *data = static_cast<char *>(malloc(text.size() + (terminate ? 1 : 0)));
  if (data == nullptr) return false;
  memcpy(data, text.data(), text.size());
  if (terminate) data[text.size()] = '\0';
  // malloc may hand out a freed address again. A fresh serial for each fill tells the new data
  // from an old record that still names the same address.
  const uint64_t serial = h->nextSerial++;
  h->stringData[data] = {serial, h->Depth(), std::this_thread::get_id()};
  out->data = data;
  // The terminator, when there is one, is not counted.
  out->length = static_cast<int64_t>(text.size());
  // Disposal relies on these private fields, not on data: the first is the key into stringData and
  // the second must match the serial stored there.
  out->hostPrivate[0] = data;
  out->hostPrivate[1] = reinterpret_cast<void *>(static_cast<uintptr_t>(serial));
  out->hostPrivate[2] = h;
  return true;
}

void DisposeStringData(REALstringData *record) {
  HostState *h = CurrentHost();
  RecordEntry(h, "PluginDisposeStringData");
  if (record == nullptr || h == nullptr) {
    RecordBreach(h, nullptr, "PluginDisposeStringData got a null record");
    return;
  }
  auto it = h->stringData.find(record->hostPrivate[0]);
  // The end test must come first, because an iterator at the end has no serial to read. A record
  // disposed twice fails here, as the first disposal cleared its key.
  if (it == h->stringData.end() ||
      reinterpret_cast<uintptr_t>(record->hostPrivate[1]) != it->second.serial) {
    RecordBreach(h, nullptr,
                 "PluginDisposeStringData got a record that holds no outstanding string data "
                 "(disposed twice, or never filled)");
    return;
  }
  // The address is read from the map entry, so it has to be freed before the entry is erased.
  free(it->first);
  h->stringData.erase(it);
  record->data = nullptr;
  record->length = 0;
  record->hostPrivate[0] = record->hostPrivate[1] = record->hostPrivate[2] = nullptr;
}

REALstring Build(const void *bytes, int64_t length, uint32_t encoding, const char *where) {
  HostState *h = CurrentHost();
  // Null bytes are accepted with length 0 only. A negative length, or null bytes with a positive
  // length, gives nil.
  if (h == nullptr || length < 0 || (bytes == nullptr && length > 0)) return nullptr;
  return reinterpret_cast<REALstring>(MakeString(h, bytes, length, encoding, true, where));
}

REALstring BuildString(const void *bytes, int32_t length) {
  RecordEntry(CurrentHost(), "REALBuildString", length);
  return Build(bytes, length, kREALEncodingNone, "REALBuildString");
}

REALstring BuildStringWithEncoding(const void *bytes, int32_t length, uint32_t encoding) {
  RecordEntry(CurrentHost(), "REALBuildStringWithEncoding", length, encoding);
  return Build(bytes, length, encoding, "REALBuildStringWithEncoding");
}

// Changes only the tag: the bytes C3 A9 stay two bytes under any encoding. The record itself is
// altered, so everyone holding this handle sees the new tag.
void SetStringEncoding(REALstring s, uint32_t encoding) {
  RecordEntry(CurrentHost(), "REALSetStringEncoding", -1, encoding);
  if (s == nullptr) return;
  if (StringRecord *rec = LiveString(s, "REALSetStringEncoding")) rec->encoding = encoding;
}

// Unlike SetStringEncoding, this converts the bytes and puts them in a new string, leaving the
// source as it was. Text that cannot be converted gives nil.
REALstring ConvertString(REALstring s, uint32_t encoding) {
  RecordEntry(CurrentHost(), "REALConvertString", -1, encoding);
  if (s == nullptr) return nullptr;
  StringRecord *rec = LiveString(s, "REALConvertString");
  if (rec == nullptr) return nullptr;
  std::string text;
  if (!ConvertText(rec->bytes, rec->length, rec->encoding, encoding, &text)) return nullptr;
  return Build(text.data(), static_cast<int64_t>(text.size()), encoding, "REALConvertString");
}

// StringEntry searches this table, so a new entry point must be listed here under the name the
// plug-in asks for. LenB is absent because it is handed out through LoadGlobalMethod.
const NamedEntry kStringEntries[] = {
    {"REALLockString", Address<REALLockStringProc, LockString>()},
    {"REALUnlockString", Address<REALUnlockStringProc, UnlockString>()},
    {"StringGetCString", Address<StringGetCStringProc, GetCString>()},
    {"REALLoadGlobalMethod", Address<REALLoadGlobalMethodProc, LoadGlobalMethod>()},
    {"REALGetStringEncoding", Address<REALGetStringEncodingProc, GetStringEncoding>()},
    {"PluginGetStringData", Address<PluginGetStringDataProc, GetStringData>()},
    {"PluginDisposeStringData", Address<PluginDisposeStringDataProc, DisposeStringData>()},
    {"REALBuildString", Address<REALBuildStringProc, BuildString>()},
    {"REALBuildStringWithEncoding",
     Address<REALBuildStringWithEncodingProc, BuildStringWithEncoding>()},
    {"REALSetStringEncoding", Address<REALSetStringEncodingProc, SetStringEncoding>()},
    {"REALConvertString", Address<REALConvertStringProc, ConvertString>()},
};

}  // namespace

void *StringEntry(const char *name) { return FindEntry(kStringEntries, name); }

}  // namespace simhost::detail
