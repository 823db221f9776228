// The Windows DLL exports REALPluginMain and nothing else, and it and qvzhost.exe need only
// the system's own DLLs: the C and C++ runtimes are linked in, so a user copies one file.
// Read from the PE files' export and import tables.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<char> ReadFile(const char *path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian fields at file offsets, every read checked against the file's length.
class PeFile {
 public:
  explicit PeFile(std::vector<char> bytes) : bytes_(std::move(bytes)) {}

  std::optional<uint32_t> U32(uint64_t at) const { return Field<uint32_t>(at); }
  std::optional<uint16_t> U16(uint64_t at) const { return Field<uint16_t>(at); }

  // A NUL-terminated text inside the file.
  std::optional<std::string> Text(uint64_t at) const {
    if (at >= bytes_.size()) return std::nullopt;
    const size_t length = strnlen(bytes_.data() + at, bytes_.size() - at);
    if (at + length == bytes_.size()) return std::nullopt;
    return std::string(bytes_.data() + at, length);
  }

  // The headers: where the data directories and the section table are.
  bool Parse() {
    const auto peAt = U32(0x3C);
    if (bytes_.size() < 2 || bytes_[0] != 'M' || bytes_[1] != 'Z' || !peAt) return false;
    if (U32(*peAt) != 0x00004550u) return false;  // "PE\0\0"
    const auto sections = U16(*peAt + 6), optionalSize = U16(*peAt + 20);
    const uint64_t optional = *peAt + 24;
    if (!sections || !optionalSize || U16(optional) != 0x20Bu) return false;  // PE32+
    const auto directories = U32(optional + 108);
    if (!directories) return false;
    directories_ = optional + 112;
    directoryCount_ = *directories;
    sectionTable_ = optional + *optionalSize;
    sectionCount_ = *sections;
    return true;
  }

  // Address and size of data directory `index` (0 exports, 1 imports, 13 delay-load imports).
  std::pair<uint32_t, uint32_t> Directory(uint32_t index) const {
    if (index >= directoryCount_) return {0, 0};
    return {U32(directories_ + 8 * index).value_or(0),
            U32(directories_ + 8 * index + 4).value_or(0)};
  }

  // The file offset of a relative virtual address, through the section that holds it.
  std::optional<uint64_t> Offset(uint32_t rva) const {
    for (uint32_t i = 0; i < sectionCount_; ++i) {
      const uint64_t header = sectionTable_ + 40 * uint64_t{i};
      const auto size = U32(header + 8), address = U32(header + 12), raw = U32(header + 20);
      if (!size || !address || !raw) return std::nullopt;
      if (rva >= *address && rva - *address < *size) return uint64_t{*raw} + (rva - *address);
    }
    return std::nullopt;
  }

  std::optional<std::string> TextAt(uint32_t rva) const {
    const auto at = Offset(rva);
    return at ? Text(*at) : std::nullopt;
  }

 private:
  template <typename T>
  std::optional<T> Field(uint64_t at) const {
    if (at > bytes_.size() || bytes_.size() - at < sizeof(T)) return std::nullopt;
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
      value |=
          static_cast<T>(static_cast<T>(static_cast<unsigned char>(bytes_[at + i])) << (8 * i));
    return value;
  }

  std::vector<char> bytes_;
  uint64_t directories_ = 0, sectionTable_ = 0;
  uint32_t directoryCount_ = 0, sectionCount_ = 0;
};

struct Exports {
  uint32_t functions = 0;  // entries in the address table, with or without a name
  std::vector<std::string> names;
};

std::optional<Exports> ExportsOf(const PeFile &pe) {
  const auto [rva, size] = pe.Directory(0);
  Exports exports;
  if (size == 0) return exports;
  const auto table = pe.Offset(rva);
  if (!table) return std::nullopt;
  const auto functions = pe.U32(*table + 20), count = pe.U32(*table + 24);
  const auto names = pe.U32(*table + 32);
  if (!functions || !count || !names || *count > 65536) return std::nullopt;
  exports.functions = *functions;
  const auto nameTable = *count ? pe.Offset(*names) : std::optional<uint64_t>(0);
  if (!nameTable) return std::nullopt;
  for (uint32_t i = 0; i < *count; ++i) {
    const auto nameRva = pe.U32(*nameTable + 4 * uint64_t{i});
    const auto name = nameRva ? pe.TextAt(*nameRva) : std::nullopt;
    if (!name) return std::nullopt;
    exports.names.push_back(*name);
  }
  return exports;
}

// The DLL names of the import table, in lower case; a delay-load import fails the read.
std::optional<std::vector<std::string>> ImportsOf(const PeFile &pe) {
  if (pe.Directory(13).second != 0) return std::nullopt;
  const auto [rva, size] = pe.Directory(1);
  std::vector<std::string> dlls;
  if (size == 0) return dlls;
  const auto table = pe.Offset(rva);
  if (!table) return std::nullopt;
  for (uint64_t at = *table;; at += 20) {
    const auto lookup = pe.U32(at), nameRva = pe.U32(at + 12), thunks = pe.U32(at + 16);
    if (!lookup || !nameRva || !thunks) return std::nullopt;
    if (*lookup == 0 && *nameRva == 0 && *thunks == 0) break;
    auto name = pe.TextAt(*nameRva);
    if (!name || dlls.size() > 1024) return std::nullopt;
    for (char &c : *name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    dlls.push_back(*name);
  }
  return dlls;
}

// DLLs every Windows installation has. The C++ runtime's (libstdc++-6.dll, libgcc_s_seh-1.dll,
// libwinpthread-1.dll) are not among them.
bool IsSystemDll(const std::string &name) {
  static const char *const kSystem[] = {"kernel32.dll", "msvcrt.dll",   "ntdll.dll",
                                        "ucrtbase.dll", "advapi32.dll", "user32.dll",
                                        "bcrypt.dll",   "shell32.dll",  "ws2_32.dll"};
  return name.rfind("api-ms-win-", 0) == 0 ||
         std::find(std::begin(kSystem), std::end(kSystem), name) != std::end(kSystem);
}

PeFile Load(const char *path) {
  PeFile pe(ReadFile(path));
  EXPECT_TRUE(pe.Parse()) << path << " is no PE32+ file";
  return pe;
}

TEST(Symbols, DllExportsOnlyREALPluginMain) {
  const PeFile pe = Load(QVZ_PLUGIN_FILE);
  const auto exports = ExportsOf(pe);
  ASSERT_TRUE(exports) << "unreadable export table";
  EXPECT_EQ(exports->names, std::vector<std::string>{"REALPluginMain"});
  EXPECT_EQ(exports->functions, 1u) << "an export by ordinal only";
}

TEST(Symbols, DllAndQvzhostImportOnlySystemDlls) {
  for (const char *path : {QVZ_PLUGIN_FILE, QVZ_QVZHOST}) {
    SCOPED_TRACE(path);
    const auto imports = ImportsOf(Load(path));
    ASSERT_TRUE(imports) << "unreadable import table, or delay-load imports";
    EXPECT_NE(std::find(imports->begin(), imports->end(), "kernel32.dll"), imports->end());
    for (const std::string &dll : *imports) EXPECT_TRUE(IsSystemDll(dll)) << dll;
  }
}

}  // namespace
