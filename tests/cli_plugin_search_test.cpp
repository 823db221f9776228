// Where qvzhost finds the plug-in: the file --plugin or QVZ_PLUGIN names, else the one beside
// qvzhost's own file (as a release ships them), else the one built in the same tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_support.h"
#include "tests/file_support.h"

namespace {

namespace fs = std::filesystem;
using cli_support::Outcome;
using cli_support::RunQvzhost;
using cli_support::TempFolder;

// qvzhost copied into a folder outside the build tree, run there with QVZ_PLUGIN unset (an
// empty value counts as unset, and replaces whatever the test's own environment holds).
struct Unpacked {
  TempFolder folder;
  fs::path program = folder.path / fs::path(QVZ_QVZHOST).filename();
  fs::path beside = folder.path / fs::path(QVZ_PLUGIN_FILE).filename();

  Unpacked() { fs::copy_file(QVZ_QVZHOST, program); }

  Outcome Run(std::vector<std::string> args, std::string plugin = "") const {
    cli_support::Run run;
    run.program = program.string();
    run.args = std::move(args);
    run.input = "abc";
    run.folder = folder.path.string();
    run.environment = {"QVZ_PLUGIN=" + plugin};
    return RunQvzhost(run);
  }
};

// The one beside it is loaded, and `info` says so.
TEST(CliPluginSearch, LoadsThePlugInBesideItself) {
  Unpacked unpacked;
  fs::copy_file(QVZ_PLUGIN_FILE, unpacked.beside);
  const Outcome encoded = unpacked.Run({"encode"});
  EXPECT_EQ(encoded.exitCode, 0) << encoded.err;
  EXPECT_EQ(encoded.out, "YWJj");

  const Outcome info = unpacked.Run({"info"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  const std::string label = "  plug-in            ";
  const size_t at = info.out.find(label);
  ASSERT_NE(at, std::string::npos) << info.out;
  const size_t start = at + label.size();
  const fs::path shown = info.out.substr(start, info.out.find('\n', start) - start);
  EXPECT_TRUE(fs::equivalent(shown, unpacked.beside)) << shown;
}

// A file beside qvzhost is taken over the build tree's plug-in, which would load: one that is
// no plug-in fails the run, naming it. A file named on the command line or in QVZ_PLUGIN is
// taken over the one beside.
TEST(CliPluginSearch, TheFileBesideComesAfterTheNamedOneAndBeforeTheBuilt) {
  Unpacked unpacked;
  file_support::WriteFile(unpacked.beside.string(), "not a loadable module\n");
  const Outcome broken = unpacked.Run({"encode"});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_EQ(broken.out, "");
  EXPECT_NE(broken.err.find("cannot load the plug-in"), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find(unpacked.folder.path.filename().string()), std::string::npos)
      << broken.err;

  const Outcome byOption = unpacked.Run({"--plugin", QVZ_PLUGIN_FILE, "encode"});
  EXPECT_EQ(byOption.exitCode, 0) << byOption.err;
  EXPECT_EQ(byOption.out, "YWJj");
  const Outcome byEnvironment = unpacked.Run({"encode"}, QVZ_PLUGIN_FILE);
  EXPECT_EQ(byEnvironment.exitCode, 0) << byEnvironment.err;
  EXPECT_EQ(byEnvironment.out, "YWJj");
}

}  // namespace
