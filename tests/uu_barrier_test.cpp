// The uuencoding functions called in-process against a tiny host of this file's own: a size
// that cannot be represented must become a host exception, not a crash or a wrapped size, and
// the decoder must then leave the caller's variables alone. Each case runs in a fresh process
// (the plug-in keeps the entry points it found), so it cannot meet the simulated host's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "process_state/globals.h"
#include "script_functions/functions.h"

namespace {

// The tiny host: its one string holds `text` but claims `claimedLength` bytes.
struct TinyHost {
  std::string text = "x";
  int64_t claimedLength = INT64_C(1) << 62;
  int raised = 0;
  std::string exceptionClass;
  std::string message;
  std::string lastBuilt;
  int inputHolds = 0;  // holds on the data string
  int builtHolds = 0;  // holds on the strings the plug-in built, creation holds included
};
TinyHost tiny;

int stringObject;
auto *const theString = reinterpret_cast<REALstring>(&stringObject);
int exceptionObject;
int builtString;

int &HoldsOf(REALstring s) { return s == theString ? tiny.inputHolds : tiny.builtHolds; }
void Lock(REALstring s) { ++HoldsOf(s); }
void Unlock(REALstring s) { --HoldsOf(s); }
void UnlockObject(REALobject) {}
int64_t ClaimedLength(REALstring s) {
  return s == theString ? tiny.claimedLength : static_cast<int64_t>(tiny.lastBuilt.size());
}
void *LoadGlobalMethod(const char *, const char *declaration) {
  return strstr(declaration, "LenB") ? reinterpret_cast<void *>(ClaimedLength) : nullptr;
}
const char *CString(REALstring s) {
  return s == theString ? tiny.text.c_str() : tiny.lastBuilt.c_str();
}
REALstring Build(const void *bytes, int32_t length) {
  tiny.lastBuilt.assign(static_cast<const char *>(bytes), static_cast<size_t>(length));
  ++tiny.builtHolds;
  return reinterpret_cast<REALstring>(&builtString);
}
void SetEncoding(REALstring, uint32_t) {}
REALobject NewInstance(const char *className) {
  tiny.exceptionClass = className;
  return reinterpret_cast<REALobject>(&exceptionObject);
}
bool SetPropString(REALobject, const char *property, REALstring) {
  if (strcmp(property, "Message") == 0) tiny.message = tiny.lastBuilt;
  return true;
}
bool SetPropInteger(REALobject, const char *, int64_t) { return true; }
void Raise(REALobject) { ++tiny.raised; }

void *Resolve(const char *name) {
  struct Entry {
    const char *name;
    void *address;
  };
  static const Entry entries[] = {
      {"REALLockString", reinterpret_cast<void *>(Lock)},
      {"REALUnlockString", reinterpret_cast<void *>(Unlock)},
      {"REALUnlockObject", reinterpret_cast<void *>(UnlockObject)},
      {"REALLoadGlobalMethod", reinterpret_cast<void *>(LoadGlobalMethod)},
      {"StringGetCString", reinterpret_cast<void *>(CString)},
      {"REALBuildString", reinterpret_cast<void *>(Build)},
      {"REALSetStringEncoding", reinterpret_cast<void *>(SetEncoding)},
      {"PluginNewInstance", reinterpret_cast<void *>(NewInstance)},
      {"REALSetPropValueString", reinterpret_cast<void *>(SetPropString)},
      {"REALSetPropValueInteger", reinterpret_cast<void *>(SetPropInteger)},
      {"RuntimeRaiseException", reinterpret_cast<void *>(Raise)},
  };
  for (const Entry &e : entries) {
    if (strcmp(e.name, name) == 0) return e.address;
  }
  return nullptr;
}

// Exits 0 when the call raised one RuntimeException about the size, returned nil, dropped its
// holds on the data and the creation hold of the message string; otherwise says what went
// wrong and exits 1.
[[noreturn]] void Judge(REALstring result) {
  const std::string expected = "C++ Exception: uuencoded text too long";
  bool ok = result == nullptr && tiny.raised == 1 && tiny.exceptionClass == "RuntimeException" &&
            tiny.message == expected && tiny.inputHolds == 0 && tiny.builtHolds == 0;
  if (!ok) {
    fprintf(stderr, "raised %d class %s message %s holds %d/%d result %p\n", tiny.raised,
            tiny.exceptionClass.c_str(), tiny.message.c_str(), tiny.inputHolds, tiny.builtHolds,
            static_cast<void *>(result));
  }
  _exit(ok ? 0 : 1);
}

class UuBarrier : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(UuBarrier, EncoderSizeOverflowRaises) {
  EXPECT_EXIT(
      {
        gResolver = Resolve;
        Judge(uuEncode(theString, nullptr, 0644));
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(UuBarrier, DecoderSizeOverflowRaisesAndLeavesTheVariables) {
  EXPECT_EXIT(
      {
        gResolver = Resolve;
        REALstring name = reinterpret_cast<REALstring>(&builtString);
        int64_t mode = 7;
        REALstring result = uuDecode(theString, &name, &mode);
        if (name != reinterpret_cast<REALstring>(&builtString) || mode != 7) _exit(2);
        Judge(result);
      },
      testing::ExitedWithCode(0), "");
}

// A host that passes no variables gets the data and nothing written through a null pointer.
TEST_F(UuBarrier, DecoderWithoutReferencesWritesNothing) {
  EXPECT_EXIT(
      {
        gResolver = Resolve;
        tiny.text = "begin 644 f\n#86)C\n`\n";
        tiny.claimedLength = static_cast<int64_t>(tiny.text.size());
        REALstring result = uuDecode(theString, nullptr, nullptr);
        // The result's creation hold passes to the host with the return.
        _exit(result && tiny.lastBuilt == "abc" && tiny.raised == 0 && tiny.inputHolds == 0 &&
                      tiny.builtHolds == 1
                  ? 0
                  : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
