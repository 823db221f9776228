// Command-line parsing: a table of options, each naming the commands it applies to.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "tools/qvzhost/io.h"
#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {
namespace {

enum CommandBit : unsigned {
  kInfo = 1,
  kEncode = 2,
  kDecode = 4,
  kUuencode = 8,
  kUudecode = 16,
  kEveryCommand = 31,
  kBeforeCommand = 32,  // options given before the command name
  kGlobal = kEveryCommand | kBeforeCommand,
  kCodecs = kEncode | kDecode,
};

struct CommandEntry {
  const char *name;
  unsigned bit;
  size_t minOperands;
  size_t maxOperands;
};

const CommandEntry kCommands[] = {
    {"info", kInfo, 0, 0},         {"encode", kEncode, 0, 1},     {"decode", kDecode, 0, 1},
    {"uuencode", kUuencode, 1, 2}, {"uudecode", kUudecode, 0, 1},
};

enum class Argument { None, Required, OptionalAttached };

struct OptionEntry {
  const char *longName;
  char shortName;  // 0: none
  Argument argument;
  unsigned commands;
  void (*apply)(Options &, const std::string &value);
};

int64_t ParseCount(const std::string &option, const std::string &text) {
  const bool digitsOnly =
      !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  errno = 0;
  long long value = digitsOnly ? std::strtoll(text.c_str(), nullptr, 10) : -1;
  if (!digitsOnly || errno == ERANGE || value > static_cast<long long>(kHostStringMax)) {
    UsageError("bad number for " + option + ": " + Quoted(text) + " (expected 0 to " +
               std::to_string(kHostStringMax) + ")");
  }
  return value;
}

uint32_t ParseOctalMode(const std::string &text) {
  const bool octalOnly =
      !text.empty() && text.size() <= 4 && text.find_first_not_of("01234567") == std::string::npos;
  if (!octalOnly) UsageError("bad mode " + Quoted(text) + " (expected octal digits, 0 to 7777)");
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 8));
}

double ParseHostVersion(const std::string &text) {
  char *end = nullptr;
  errno = 0;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value < 0) {
    UsageError("bad host version " + Quoted(text) + " (expected a number such as 2020.02)");
  }
  return value;
}

ProgressMode ParseProgressMode(const std::string &text) {
  if (text.empty() || text == "auto") return ProgressMode::Auto;
  if (text == "always") return ProgressMode::Always;
  UsageError("bad value for --progress: " + Quoted(text) + " (expected auto or always)");
}

const OptionEntry kOptions[] = {
    {"help", 'h', Argument::None, kGlobal, [](Options &o, const std::string &) { o.help = true; }},
    {"version", 0, Argument::None, kGlobal,
     [](Options &o, const std::string &) { o.version = true; }},
    {"verbose", 'v', Argument::None, kGlobal,
     [](Options &o, const std::string &) { o.verbose = true; }},
    {"host-version", 0, Argument::Required, kGlobal,
     [](Options &o, const std::string &v) { o.hostVersion = ParseHostVersion(v); }},
    {"no-version", 0, Argument::None, kGlobal,
     [](Options &o, const std::string &) { o.hostVersion.reset(); }},
    {"runtime", 0, Argument::None, kGlobal,
     [](Options &o, const std::string &) { o.runtime = true; }},
    {"plugin", 0, Argument::Required, kGlobal,
     [](Options &o, const std::string &v) { o.pluginPath = v; }},
    {"url", 0, Argument::None, kCodecs, [](Options &o, const std::string &) { o.url = true; }},
    // base64(1)'s spellings: -d decodes, -i is accepted (the decoder skips foreign
    // characters anyway), -w gives the width.
    {"decode", 'd', Argument::None, kCodecs,
     [](Options &o, const std::string &) { o.decode = true; }},
    {"ignore-garbage", 'i', Argument::None, kCodecs, [](Options &, const std::string &) {}},
    {"wrap", 'w', Argument::Required, kEncode,
     [](Options &o, const std::string &v) { o.wrap = ParseCount("--wrap", v); }},
    {"break-string", 0, Argument::Required, kEncode,
     [](Options &o, const std::string &v) { o.breakString = DecodeEscapes(v); }},
    {"progress", 0, Argument::OptionalAttached, kCodecs,
     [](Options &o, const std::string &v) { o.progress = ParseProgressMode(v); }},
    {"yield", 0, Argument::None, kCodecs, [](Options &o, const std::string &) { o.yield = true; }},
    {"mode", 0, Argument::Required, kUuencode,
     [](Options &o, const std::string &v) { o.mode = ParseOctalMode(v); }},
    {"output", 'o', Argument::Required, kUudecode,
     [](Options &o, const std::string &v) {
       if (v.empty()) UsageError("-o needs a file name");
       o.outputPath = v;
     }},
    {"use-name", 0, Argument::None, kUudecode,
     [](Options &o, const std::string &) { o.useName = true; }},
    {"force", 0, Argument::None, kUudecode,
     [](Options &o, const std::string &) { o.force = true; }},
};

const OptionEntry *FindLong(const std::string &name) {
  for (const OptionEntry &entry : kOptions) {
    if (name == entry.longName) return &entry;
  }
  return nullptr;
}

const OptionEntry *FindShort(char name) {
  for (const OptionEntry &entry : kOptions) {
    if (entry.shortName != 0 && entry.shortName == name) return &entry;
  }
  return nullptr;
}

const CommandEntry *FindCommand(const std::string &name) {
  for (const CommandEntry &entry : kCommands) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

std::string Where(const Options &options) {
  return options.command.empty() ? "" : options.command + ": ";
}

std::string SeeHelp(const Options &options) {
  return " (see 'qvzhost " + (options.command.empty() ? "" : options.command + " ") + "--help')";
}

void CheckApplies(const OptionEntry &entry, unsigned commandBit, const Options &options,
                  const std::string &shown) {
  if ((entry.commands & commandBit) == 0) {
    UsageError(Where(options) + "option " + shown + " does not apply here" + SeeHelp(options));
  }
}

// Walks the arguments: options before the command are those every command takes; after it,
// options and operands may mix until "--".
class ArgumentWalker {
 public:
  ArgumentWalker(int argc, char **argv) : argc_(argc), argv_(argv) {}

  Options Walk() {
    Options options;
    unsigned commandBit = kBeforeCommand;
    bool optionsEnded = false;
    for (index_ = 1; index_ < argc_; ++index_) {
      const std::string arg = argv_[index_];
      if (!optionsEnded && arg == "--") {
        optionsEnded = true;
      } else if (!optionsEnded && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
        LongOption(options, commandBit, arg);
      } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
        ShortOptions(options, commandBit, arg);
      } else if (options.command.empty()) {
        const CommandEntry *command = FindCommand(arg);
        if (command == nullptr) UsageError("unknown command " + Quoted(arg) + SeeHelp(options));
        options.command = arg;
        commandBit = command->bit;
      } else {
        options.operands.push_back(arg);
      }
    }
    return options;
  }

 private:
  void LongOption(Options &options, unsigned commandBit, const std::string &arg) {
    const size_t equals = arg.find('=');
    const std::string name =
        arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionEntry *entry = FindLong(name);
    const std::string shown = "--" + name;
    if (entry == nullptr)
      UsageError(Where(options) + "unknown option " + Quoted(shown) + SeeHelp(options));
    CheckApplies(*entry, commandBit, options, shown);
    std::string value;
    if (equals != std::string::npos) {
      if (entry->argument == Argument::None) UsageError(Where(options) + shown + " takes no value");
      value = arg.substr(equals + 1);
    } else if (entry->argument == Argument::Required) {
      value = NextValue(options, shown);
    }
    entry->apply(options, value);
  }

  // "-v", "-hv", "-o PATH", "-oPATH".
  void ShortOptions(Options &options, unsigned commandBit, const std::string &arg) {
    for (size_t i = 1; i < arg.size(); ++i) {
      const std::string shown = std::string("-") + arg[i];
      const OptionEntry *entry = FindShort(arg[i]);
      if (entry == nullptr)
        UsageError(Where(options) + "unknown option " + Quoted(shown) + SeeHelp(options));
      CheckApplies(*entry, commandBit, options, shown);
      if (entry->argument == Argument::Required) {
        entry->apply(options, i + 1 < arg.size() ? arg.substr(i + 1) : NextValue(options, shown));
        return;
      }
      entry->apply(options, "");
    }
  }

  std::string NextValue(const Options &options, const std::string &shown) {
    if (index_ + 1 >= argc_)
      UsageError(Where(options) + shown + " needs a value" + SeeHelp(options));
    return argv_[++index_];
  }

  int argc_;
  char **argv_;
  int index_ = 1;
};

// Rules that concern several options together.
void Settle(Options &options) {
  if (options.help || options.version) return;
  if (options.command.empty()) UsageError("no command given (see 'qvzhost --help')");
  const CommandEntry *command = FindCommand(options.command);
  if (options.operands.size() < command->minOperands) {
    UsageError(options.command + ": missing operand" + SeeHelp(options));
  }
  if (options.operands.size() > command->maxOperands) {
    UsageError(options.command + ": too many operands" + SeeHelp(options));
  }
  if (options.command == "encode" && options.decode) {
    if (options.wrap || options.breakString) {
      UsageError("encode: -d decodes; --wrap and --break-string apply to encoding only");
    }
    options.command = "decode";
  }
  // A break string alone asks for MIME-width lines; a width alone for MIME's CR LF.
  if (options.breakString && !options.wrap) options.wrap = 76;
  if (options.wrap && !options.breakString) options.breakString = "\r\n";
  if (options.yield && options.progress == ProgressMode::Off) options.progress = ProgressMode::Auto;
  if (options.url && options.progress != ProgressMode::Off) {
    UsageError(options.command + ": --progress and --yield work with standard Base64 only; " +
               "the Base64QVZ class has no URL-safe methods");
  }
  if (options.useName && !options.outputPath.empty()) {
    UsageError("uudecode: -o and --use-name exclude each other");
  }
  if (options.force && !options.useName &&
      (options.outputPath.empty() || options.outputPath == "-")) {
    UsageError("uudecode: --force needs -o PATH or --use-name");
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DecodeEscapes(const std::string &text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    if (++i == text.size()) UsageError("--break-string ends in a lone backslash");
    switch (text[i]) {
      case 'r':
        bytes += '\r';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 't':
        bytes += '\t';
        break;
      case '\\':
        bytes += '\\';
        break;
      case 'x': {
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) UsageError("--break-string: \\x needs two hex digits");
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        UsageError(std::string("--break-string: unknown escape \\") + Printable(text.substr(i, 1)) +
                   " (known: \\r \\n \\t \\\\ \\xHH)");
    }
  }
  return bytes;
}

Options ParseArguments(int argc, char **argv) {
  Options options = ArgumentWalker(argc, argv).Walk();
  Settle(options);
  return options;
}

}  // namespace qvzhost
