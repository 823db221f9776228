// info: what the simulated host saw while the plug-in loaded, laid out for a person.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/qvzhost/io.h"
#include "tools/qvzhost/qvzhost.h"
#include "tools/qvzhost/session.h"

namespace qvzhost {
namespace {

using simhost::RegisteredAttribute;
using simhost::RegisteredMethod;
using simhost::RegisteredProperty;

// The longest result, 0xFFFFFFFF, takes 10 characters and the closing zero, so it fits in the
// buffer.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// A missing string shows as (null), which keeps it apart from one that is present but empty. All
// registered names and declarations pass through here, so their control bytes are escaped.
std::string Text(const std::optional<std::string> &text) {
  return text ? Printable(*text) : std::string("(null)");
}

// "  kind      flags  text", so that the declarations line up under each other.
std::string Row(const std::string &kind, const std::string &flags, const std::string &text) {
  // The text starts in column 20: 2 spaces, 9 for the kind, 1, 6 for the flags, 1. A longer flags
  // value such as 0xFFFFFFFF pushes its own row to the right but still fits in the buffer.
  char head[32];
  std::snprintf(head, sizeof head, "  %-9s %-6s ", kind.c_str(), flags.c_str());
  return head + text + "\n";
}

// A path as the system spells it: the backslashes that part a Windows path stay, control
// characters are escaped as everywhere else.
std::string PathText(const std::string &path) {
  std::string shown;
  size_t start = 0;
  // Printable would turn a backslash into \x5C, so only the parts between backslashes go through
  // it. C:\a\b is taken as "C:" and "a", each given its backslash back, and the last part "b"
  // follows after the loop.
  for (size_t slash; (slash = path.find('\\', start)) != std::string::npos; start = slash + 1)
    shown += Printable(path.substr(start, slash - start)) + "\\";
  return shown + Printable(path.substr(start));
}

std::string HostVersionText(const Options &options) {
  if (!options.hostVersion) return "none (the host lacks REALGetRBVersion; the plug-in sees 0.0)";
  char text[32];
  // Ten significant digits without trailing zeros: 2013.0 shows as 2013, 2019.031 as 2019.031.
  std::snprintf(text, sizeof text, "%.10g", *options.hostVersion);
  return text;
}

// Each attribute brings its own leading comma, because the text continues the parenthesis that
// PropertyRows opened; with no attributes nothing is added.
std::string Attributes(const std::vector<RegisteredAttribute> &attributes) {
  std::string text;
  for (const RegisteredAttribute &a : attributes) {
    text += ", attribute " + Text(a.name) + " = \"" + Text(a.value) + "\"";
  }
  return text;
}

std::string Accessors(const RegisteredProperty &p) {
  // The parameter is shown as an offset only when both accessors are the standard one. Any other
  // pair is described by which of the two pointers is set, for example "getter, no setter
  // functions".
  const bool standard = p.getter == REALstandardAccessor && p.setter == REALstandardAccessor;
  if (standard) return "standard accessor at offset " + std::to_string(p.param);
  return std::string(p.getter ? "getter" : "no getter") +
         (p.setter ? " and setter" : ", no setter") + " functions";
}

std::string PropertyRows(const char *kind, const std::vector<RegisteredProperty> &properties) {
  std::string rows;
  for (const RegisteredProperty &p : properties) {
    rows += Row(kind, Hex(p.flags),
                Text(p.name) + " as " + Text(p.type) + " (" + Accessors(p) +
                    Attributes(p.attributes) + ")");
  }
  return rows;
}

std::string MethodRows(const char *kind, const std::vector<RegisteredMethod> &methods) {
  std::string rows;
  for (const RegisteredMethod &m : methods) rows += Row(kind, Hex(m.flags), Text(m.declaration));
  return rows;
}

// The labels are padded to 21 columns, the same as in RouteSection, whose line follows directly in
// the output.
std::string HostSection(const simhost::Host &host, const Options &options) {
  const std::optional<int32_t> announced = host.AnnouncedVersion();
  std::string text = "Host\n";
  text += "  plug-in            " + PathText(host.PluginPath()) + "\n";
  text += "  version            " + HostVersionText(options) + "\n";
  text += std::string("  runs as            ") +
          (options.runtime ? "a built application" : "the development environment") + "\n";
  text += "  interface version  " +
          (announced ? std::to_string(*announced) + " (announced by the plug-in)"
                     : std::string("none announced")) +
          "\n";
  return text;
}

// Tells the route from what was registered, not from the host version in the options. A module is
// looked for first, and only the first one is named here; RunInfo still lists each of them in
// full.
std::string RouteSection(const simhost::Host &host) {
  std::string text = "  global functions   ";
  if (!host.Modules().empty()) {
    text += "in the module " + Text(host.Modules()[0].name) + " (hosts 2013.0 up to 3000.0)";
  } else if (!host.Methods().empty()) {
    text += std::to_string(host.Methods().size()) +
            " registered one by one (hosts before 2013.0 or from 3000.0)";
  } else {
    text += "none registered";
  }
  return text + "\n";
}

// Instance and shared members go through the same row builders and differ only in the kind column,
// where shared properties and shared methods both read "shared".
std::string ClassSection(const simhost::RegisteredClass &c) {
  std::string text = "\nClass " + Text(c.name) + " (record version " + std::to_string(c.version) +
                     ", instance data " + std::to_string(c.dataSize) + " bytes, flags " +
                     Hex(c.flags) + ")\n";
  text += Row("kind", "flags", "declaration");
  text += PropertyRows("property", c.properties);
  text += PropertyRows("shared", c.sharedProperties);
  text += MethodRows("method", c.methods);
  text += MethodRows("shared", c.sharedMethods);
  // Events are given no flags; the empty text is still padded, so the declaration stays in its
  // column.
  for (const simhost::RegisteredEvent &e : c.events) text += Row("event", "", Text(e.declaration));
  return text;
}

std::string ModuleSection(const simhost::RegisteredModule &m) {
  std::string text =
      "\nModule " + Text(m.name) + " (record version " + std::to_string(m.version) + ")\n";
  text += Row("kind", "flags", "declaration");
  text += MethodRows("method", m.methods);
  // Module properties carry the same "shared" label as a class's shared properties.
  text += PropertyRows("shared", m.properties);
  return text;
}

std::string OneByOneSection(const std::vector<RegisteredMethod> &methods) {
  // Without such functions the heading is left out too, unlike the load log, which appears even
  // with 0 lines.
  if (methods.empty()) return "";
  return "\nGlobal functions, registered one by one\n" + Row("kind", "flags", "declaration") +
         MethodRows("method", methods);
}

std::string LogSection(const simhost::Host &host) {
  const std::vector<std::string> &log = host.LoadLog();
  std::string text =
      "\nLoad log (" + std::to_string(log.size()) + (log.size() == 1 ? " line" : " lines") + ")\n";
  for (const std::string &line : log) text += "  " + Printable(line) + "\n";
  return text;
}

}  // namespace

// Collects the whole report in one string before writing, so a failure while it is being put
// together leaves standard output empty. The sections read from the loaded host, which has to live
// until the last of them is built.
int RunInfo(const Options &options) {
  auto host = LoadHost(options);
  std::string text = HostSection(*host, options) + RouteSection(*host);
  for (const simhost::RegisteredClass &c : host->Classes()) text += ClassSection(c);
  for (const simhost::RegisteredModule &m : host->Modules()) text += ModuleSection(m);
  text += OneByOneSection(host->Methods());
  text += LogSection(*host);
  WriteStdout(text);
  return 0;
}

}  // namespace qvzhost
