// The plug-in exports exactly one symbol of its own, REALPluginMain, so that its internal
// names can never clash with the host's or another plug-in's.
#include <elf.h>
#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<char> ReadFile(const char *path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Tells whether count whole T records lie inside the file from offset on. Dividing the remaining
// bytes, rather than multiplying count by the size, keeps a huge count from wrapping round;
// testing offset first keeps the subtraction from doing so. With 100 bytes and offset 40, 60
// remain, so two 24-byte Elf64_Sym fit and three do not.
template <typename T>
bool Fits(const std::vector<char> &file, uint64_t offset, uint64_t count = 1) {
  return offset <= file.size() && count <= (file.size() - offset) / sizeof(T);
}

// The names of the symbols the file's dynamic symbol table defines.
std::vector<std::string> DefinedDynamicSymbols(const std::vector<char> &file) {
  std::vector<std::string> names;
  // A header or section table out of bounds gives an empty list, which the test's one-name
  // comparison rejects.
  if (!Fits<Elf64_Ehdr>(file, 0)) return names;
  const auto *header = reinterpret_cast<const Elf64_Ehdr *>(file.data());
  if (!Fits<Elf64_Shdr>(file, header->e_shoff, header->e_shnum)) return names;
  const auto *sections = reinterpret_cast<const Elf64_Shdr *>(file.data() + header->e_shoff);
  for (unsigned i = 0; i < header->e_shnum; ++i) {
    const Elf64_Shdr &table = sections[i];
    // For a dynamic symbol table, sh_link is the section index of its string table, so it is
    // bounded before it is used as an index.
    if (table.sh_type != SHT_DYNSYM || table.sh_link >= header->e_shnum) continue;
    const Elf64_Shdr &strings = sections[table.sh_link];
    const uint64_t count = table.sh_size / sizeof(Elf64_Sym);
    if (!Fits<Elf64_Sym>(file, table.sh_offset, count) ||
        !Fits<char>(file, strings.sh_offset, strings.sh_size)) {
      continue;
    }
    const auto *symbols = reinterpret_cast<const Elf64_Sym *>(file.data() + table.sh_offset);
    for (uint64_t s = 0; s < count; ++s) {
      const Elf64_Sym &symbol = symbols[s];
      // Undefined symbols are imports, not exports. The st_name bound also keeps the length given
      // to strnlen below from wrapping.
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size) continue;
      if (ELF64_ST_TYPE(symbol.st_info) == STT_SECTION) continue;
      const char *name = file.data() + strings.sh_offset + symbol.st_name;
      names.emplace_back(name, strnlen(name, strings.sh_size - symbol.st_name));
    }
  }
  return names;
}

TEST(Symbols, PluginExportsOnlyREALPluginMain) {
  const std::vector<char> file = ReadFile(QVZ_PLUGIN_FILE);
  ASSERT_GT(file.size(), sizeof(Elf64_Ehdr)) << QVZ_PLUGIN_FILE;
  ASSERT_EQ(std::string(file.data(), SELFMAG), std::string(ELFMAG, SELFMAG));
  // Comparing whole vectors makes an extra, repeated or absent name fail.
  EXPECT_EQ(DefinedDynamicSymbols(file), std::vector<std::string>{"REALPluginMain"});
}

}  // namespace
