// Command-line parsing: a table of options, each naming the commands it applies to.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "tools/qvzhost/io.h"
#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {
namespace {

// Turns the command line into one settled Options. ParseArguments first has ArgumentWalker read
// argv from left to right, applying a table entry's function as soon as its option is seen, then
// has Settle check and complete the combination. The bit of the current command drives the
// lookups: it starts as kBeforeCommand and changes once the command name is read, so the same
// spelling can have another meaning, or none, on either side of the name. OptionList builds its
// help text from the same option table. Bad input ends in UsageError, and the code after those
// calls relies on their not returning.
enum CommandBit : unsigned {
  kInfo = 1,
  kEncode = 2,
  kDecode = 4,
  kUuencode = 8,
  kUudecode = 16,
  // The sum of the five command bits, 1 + 2 + 4 + 8 + 16. A sixth command needs a bit of its own
  // here, and kBeforeCommand must then move, since 32 is the next one.
  kEveryCommand = 31,
  kBeforeCommand = 32,  // options given before the command name
  kGlobal = kEveryCommand | kBeforeCommand,
  kCodecs = kEncode | kDecode,
  kStreams = kCodecs | kUuencode | kUudecode,
};

// The largest size_t, so the "too many operands" comparison in Settle can never be true for a
// command with this limit.
constexpr size_t kUnbounded = static_cast<size_t>(-1);

struct CommandEntry {
  const char *name;
  unsigned bit;
  size_t minOperands;
  size_t maxOperands;
};

const CommandEntry kCommands[] = {
    {"info", kInfo, 0, 0},
    {"encode", kEncode, 0, 1},
    {"decode", kDecode, 0, 1},
    {"uuencode", kUuencode, 1, 2},
    {"uudecode", kUudecode, 0, kUnbounded},
};

// OptionalAttached takes a value only after "=": in "--progress always" the second word is not the
// value but the next command name or operand.
enum class Argument { None, Required, OptionalAttached };

// One option as one or more commands take it. An option that means something else to
// another command has an entry of its own for that command; the help lists each entry
// under the commands it names.
struct OptionEntry {
  const char *longName;
  char shortName;  // 0: none
  Argument argument;
  const char *valueName;  // shown in the help: "N", "=WHEN", ...
  // Entries that share a name must not share a command bit, because FindEntry stops at the first
  // match and the later one would never be reached.
  unsigned commands;
  // Gets an empty string when the option came without a value. Calls run in argument order, so the
  // last one wins: "--host-version 2019 --no-version" leaves no version, the reverse order leaves
  // 2019.
  void (*apply)(Options &, const std::string &value);
  const char *help;
};

int64_t ParseCount(const std::string &option, const std::string &text) {
  // Checked before strtoll, which would also take leading white space and a sign; "+5", " 5" and
  // "" are all refused here.
  const bool digitsOnly =
      !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would make
  // a good number look bad.
  errno = 0;
  long long value = digitsOnly ? std::strtoll(text.c_str(), nullptr, 10) : -1;
  if (!digitsOnly || errno == ERANGE || value > static_cast<long long>(kHostStringMax)) {
    UsageError("bad number for " + option + ": " + Quoted(text) + " (expected 0 to " +
               std::to_string(kHostStringMax) + ")");
  }
  return value;
}

uint32_t ParseOctalMode(const std::string &text) {
  // With at most four octal digits the value cannot exceed 07777, so strtoul needs no overflow
  // check. "644" gives 6*64 + 4*8 + 4 = 420; "00644" is refused for its length.
  const bool octalOnly =
      !text.empty() && text.size() <= 4 && text.find_first_not_of("01234567") == std::string::npos;
  if (!octalOnly) UsageError("bad mode " + Quoted(text) + " (expected octal digits, 0 to 7777)");
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 8));
}

double ParseHostVersion(const std::string &text) {
  char *end = nullptr;
  errno = 0;
  double value = std::strtod(text.c_str(), &end);
  // The end pointer must have reached the terminator, which rejects "2020.02x". strtod also
  // accepts "inf" and "nan"; isfinite is needed for these, as NaN would pass the test for negative
  // values.
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value < 0) {
    UsageError("bad host version " + Quoted(text) + " (expected a number such as 2020.02)");
  }
  return value;
}

ProgressMode ParseProgressMode(const std::string &text) {
  // Empty is what the walker hands over for a plain --progress, and also for "--progress=". No
  // spelling selects ProgressMode::Off.
  if (text.empty() || text == "auto") return ProgressMode::Auto;
  if (text == "always") return ProgressMode::Always;
  UsageError("bad value for --progress: " + Quoted(text) + " (expected auto or always)");
}

// For options that are recognised, so that they raise no error, but leave Options unchanged.
void Ignore(Options &, const std::string &) {}

// The order is also the order of the help. Entries for different commands may share a name and
// need not be adjacent, as the two for "output" show.
const OptionEntry kOptions[] = {
    {"help", 'h', Argument::None, "", kGlobal,
     [](Options &o, const std::string &) { o.help = true; },
     "this text; 'qvzhost COMMAND --help' for a command"},
    {"version", 0, Argument::None, "", kGlobal,
     [](Options &o, const std::string &) { o.version = true; }, "the version of qvzhost"},
    {"verbose", 'v', Argument::None, "", kGlobal,
     [](Options &o, const std::string &) { o.verbose = true; },
     "notes on standard error: the load log, each call's log lines"},
    {"host-version", 0, Argument::Required, "V", kGlobal,
     [](Options &o, const std::string &v) { o.hostVersion = ParseHostVersion(v); },
     "the version the host reports (default 2020.02)"},
    {"no-version", 0, Argument::None, "", kGlobal,
     [](Options &o, const std::string &) { o.hostVersion.reset(); }, "the host reports no version"},
    {"runtime", 0, Argument::None, "", kGlobal,
     [](Options &o, const std::string &) { o.runtime = true; },
     "the host is a built application, not the development environment"},
    {"plugin", 0, Argument::Required, "PATH", kGlobal,
     [](Options &o, const std::string &v) { o.pluginPath = v; },
     "load this plug-in file (else the one QVZ_PLUGIN names, else the one beside qvzhost, "
     "else the one built with it)"},
    {"url", 0, Argument::None, "", kEncode, [](Options &o, const std::string &) { o.url = true; },
     "URL-safe Base64 (\"-\" and \"_\", no padding) through EncodeBase64URLQVZ"},
    {"url", 0, Argument::None, "", kDecode, [](Options &o, const std::string &) { o.url = true; },
     "URL-safe Base64 through DecodeBase64URLQVZ (takes \"+\" and \"/\" too)"},
    {"wrap", 'w', Argument::Required, "N", kEncode,
     [](Options &o, const std::string &v) { o.wrap = ParseCount("--wrap", v); },
     "lines of N characters, N rounded up to a multiple of 4; 0, the default, gives one line"},
    {"break-string", 0, Argument::Required, "S", kEncode,
     [](Options &o, const std::string &v) { o.breakString = DecodeEscapes(v); },
     "what follows each full line, with the escapes \\r \\n \\t \\\\ \\xHH; \"\\r\\n\" when only "
     "--wrap is given; --break-string alone wraps at 76"},
    // base64(1)'s spellings: -d decodes, -i is accepted (the decoder skips foreign
    // characters anyway), -w gives the width.
    {"decode", 'd', Argument::None, "", kEncode,
     [](Options &o, const std::string &) { o.decode = true; },
     "decode instead, as 'qvzhost decode' (the spelling of base64(1))"},
    {"decode", 'd', Argument::None, "", kDecode, Ignore, "accepted (the spelling of base64(1))"},
    {"ignore-garbage", 'i', Argument::None, "", kCodecs, Ignore,
     "accepted; the decoder always skips characters outside the alphabet"},
    {"strict", 0, Argument::None, "", kDecode,
     [](Options &o, const std::string &) { o.strict = true; },
     "fail (exit 1), as base64 -d does, where the decoder would skip characters other than "
     "white space or ignore data after the end; without it both draw a warning"},
    {"strict", 0, Argument::None, "", kEncode,
     [](Options &o, const std::string &) { o.strict = true; },
     "with -d: fail where the decoder would skip characters or ignore data (as for decode)"},
    {"mode", 0, Argument::Required, "OCTAL", kUuencode,
     [](Options &o, const std::string &v) { o.mode = ParseOctalMode(v); },
     "the file mode of the begin line, in octal; by default FILE's own permission bits, or "
     "0666 less the umask for standard input"},
    {"base64", 'm', Argument::None, "", kUuencode,
     [](Options &o, const std::string &) { o.base64 = true; },
     "begin-base64 text, as sharutils writes it: lines of 60 Base64 characters "
     "(EncodeBase64QVZ), then a line \"====\""},
    {"output", 'o', Argument::Required, "FILE", kUudecode,
     [](Options &o, const std::string &v) {
       // Settle reads an empty outputPath as "no -o given", so an explicit empty name has to be
       // stopped here.
       if (v.empty()) UsageError("-o needs a file name");
       o.outputPath = v;
     },
     "write the bytes to FILE instead of the begin line's name; \"-\" and /dev/stdout are "
     "standard output, and an existing character device or FIFO is written through"},
    {"use-name", 0, Argument::None, "", kUudecode,
     [](Options &o, const std::string &) { o.useName = true; },
     "write to the name in the begin line (the default, spelled out)"},
    {"force", 0, Argument::None, "", kUudecode,
     [](Options &o, const std::string &) { o.force = true; },
     "write over an existing file that you may write: a regular file is replaced at once "
     "(written beside it, then renamed), a device or FIFO is written through; a symbolic link "
     "is never replaced"},
    {"output", 'o', Argument::Required, "FILE", kCodecs,
     [](Options &o, const std::string &v) {
       // CodecOutput takes an empty path for standard output; without this check, -o "" would
       // silently write there.
       if (v.empty()) UsageError("-o needs a file name");
       o.outputPath = v;
     },
     "write to FILE instead of standard output (\"-\" and /dev/stdout: standard output); a new "
     "file appears only once the run is complete, and an existing character device or FIFO is "
     "written through"},
    {"force", 0, Argument::None, "", kCodecs,
     [](Options &o, const std::string &) { o.force = true; },
     "replace an existing file at FILE, atomically, and only one that you may write"},
    {"progress", 0, Argument::OptionalAttached, "[=WHEN]", kStreams,
     [](Options &o, const std::string &v) { o.progress = ParseProgressMode(v); },
     "draw a progress bar on standard error; WHEN is auto (the plain --progress: only when "
     "standard error is a terminal) or always"},
    {"yield", 0, Argument::None, "", kCodecs,
     [](Options &o, const std::string &) { o.yield = true; },
     "let the host run pending work while coding (standard Base64 only; implies --progress)"},
};

// The entry for `commandBit` if there is one, else any entry of that name (which then does
// not apply).
template <class Matches>
const OptionEntry *FindEntry(unsigned commandBit, Matches matches) {
  // Kept so that the caller can tell a misplaced option from an unknown one: "--url" after
  // uuencode finds an entry without that command's bit, and CheckApplies then reports that it does
  // not apply. Null means that no entry has the name.
  const OptionEntry *any = nullptr;
  for (const OptionEntry &entry : kOptions) {
    if (!matches(entry)) continue;
    if ((entry.commands & commandBit) != 0) return &entry;
    if (any == nullptr) any = &entry;
  }
  return any;
}

const OptionEntry *FindLong(const std::string &name, unsigned commandBit) {
  // The whole name must match; abbreviations such as "--verb" are unknown options.
  return FindEntry(commandBit, [&](const OptionEntry &e) { return name == e.longName; });
}

const OptionEntry *FindShort(char name, unsigned commandBit) {
  return FindEntry(commandBit,
                   [&](const OptionEntry &e) { return e.shortName != 0 && e.shortName == name; });
}

const CommandEntry *FindCommand(const std::string &name) {
  for (const CommandEntry &entry : kCommands) {
    // Callers must expect null for an unknown name. Settle alone skips the test, because Walk
    // stores a command only after finding it here.
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

std::string SeeHelp(const Options &options) {
  // Starts with a space so that it can be appended directly to a message. The command is included
  // once known, as in "qvzhost encode --help".
  return " (see 'qvzhost " + (options.command.empty() ? "" : options.command + " ") + "--help')";
}

void CheckApplies(const OptionEntry &entry, unsigned commandBit, const Options &options,
                  const std::string &shown) {
  // Needed after each lookup, since FindEntry may return an entry that belongs to another command.
  if ((entry.commands & commandBit) == 0) {
    UsageError("option " + shown + " does not apply here" + SeeHelp(options));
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
    // The index is a member because NextValue moves it on to consume a value. In "-v encode -w 60
    // in.txt", -v is looked up under kBeforeCommand, "encode" switches the bit, "60" is taken by
    // -w, and the loop resumes at "in.txt", an operand.
    for (index_ = 1; index_ < argc_; ++index_) {
      const std::string arg = argv_[index_];
      // Only the first "--" is dropped; a later one is an operand. Before the command it ends the
      // options too, but the next argument is still read as the command name.
      if (!optionsEnded && arg == "--") {
        optionsEnded = true;
      } else if (!optionsEnded && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
        LongOption(options, commandBit, arg);
      } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
        // The size test above lets a lone "-" through to the branches below, where it counts as an
        // operand once a command is known.
        ShortOptions(options, commandBit, arg);
      } else if (options.command.empty()) {
        const CommandEntry *command = FindCommand(arg);
        if (command == nullptr) UsageError("unknown command " + Quoted(arg) + SeeHelp(options));
        options.command = arg;
        // From here on options are matched against this command. Global ones still work, since
        // kGlobal holds every command's bit.
        commandBit = command->bit;
        SetMessageCommand(arg);
      } else {
        options.operands.push_back(arg);
      }
    }
    return options;
  }

 private:
  void LongOption(Options &options, unsigned commandBit, const std::string &arg) {
    // The first "=" splits, so the value may contain more of them. For "--wrap=76" the position is
    // 6, the name is the 4 characters from position 2, and the value is "76".
    const size_t equals = arg.find('=');
    const std::string name =
        arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionEntry *entry = FindLong(name, commandBit);
    const std::string shown = "--" + name;
    if (entry == nullptr) UsageError("unknown option " + Quoted(shown) + SeeHelp(options));
    CheckApplies(*entry, commandBit, options, shown);
    std::string value;
    if (equals != std::string::npos) {
      if (entry->argument == Argument::None) UsageError(shown + " takes no value");
      value = arg.substr(equals + 1);
    } else if (entry->argument == Argument::Required) {
      // Only a required value may come from the next argument; an optional one that is not
      // attached stays empty.
      value = NextValue(options, shown);
    }
    entry->apply(options, value);
  }

  // "-v", "-hv", "-o PATH", "-oPATH".
  void ShortOptions(Options &options, unsigned commandBit, const std::string &arg) {
    for (size_t i = 1; i < arg.size(); ++i) {
      const std::string shown = std::string("-") + arg[i];
      const OptionEntry *entry = FindShort(arg[i], commandBit);
      if (entry == nullptr) UsageError("unknown option " + Quoted(shown) + SeeHelp(options));
      CheckApplies(*entry, commandBit, options, shown);
      if (entry->argument == Argument::Required) {
        // The rest of the cluster is the value, whatever it holds: "-dw60" applies d, then w with
        // "60", while "-wd" gives w the value "d". An "=" is not stripped, so "-o=x" names the
        // file "=x".
        entry->apply(options, i + 1 < arg.size() ? arg.substr(i + 1) : NextValue(options, shown));
        return;
      }
      entry->apply(options, "");
    }
  }

  std::string NextValue(const Options &options, const std::string &shown) {
    if (index_ + 1 >= argc_) UsageError(shown + " needs a value" + SeeHelp(options));
    // The next argument is taken even if it starts with "-", and moving the index keeps Walk from
    // reading it again as an option or operand.
    return argv_[++index_];
  }

  int argc_;
  char **argv_;
  int index_ = 1;
};

// Rules that concern several options together.
void Settle(Options &options) {
  // Help and version requests skip the rules below, so they work without a command or with
  // operands missing. Errors found while walking have been reported by then.
  if (options.help || options.version) return;
  if (options.command.empty()) UsageError("no command given (see 'qvzhost --help')");
  // Not null: the command is non-empty here, and Walk accepts only names from the table.
  const CommandEntry *command = FindCommand(options.command);
  if (options.operands.size() < command->minOperands) {
    UsageError("missing operand" + SeeHelp(options));
  }
  if (options.operands.size() > command->maxOperands) {
    UsageError("too many operands" + SeeHelp(options));
  }
  if (options.command == "encode" && options.decode) {
    // Must run before the defaults below fill in either value, so that it sees only what the user
    // gave.
    if (options.wrap || options.breakString) {
      UsageError("-d decodes; --wrap and --break-string apply to encoding only");
    }
    // From here on "encode -d" is treated as decode; the --strict rule below depends on this
    // change having been made.
    options.command = "decode";
  }
  // A break string alone asks for MIME-width lines; a width alone for MIME's CR LF.
  if (options.breakString && !options.wrap) options.wrap = 76;
  // At most one of these two defaults applies: a break string alone gets width 76, a width alone
  // gets CR LF, and with neither given both stay unset.
  if (options.wrap && !options.breakString) options.breakString = "\r\n";
  if (options.yield && options.url) {
    UsageError(
        "--yield works with standard Base64 only; the Base64QVZ class has no URL-safe "
        "methods");
  }
  // Only Off is raised, so an explicit --progress=always survives.
  if (options.yield && options.progress == ProgressMode::Off) options.progress = ProgressMode::Auto;
  // A command still named "encode" at this point was given without -d, so there is no decoder to
  // be strict.
  if (options.strict && options.command == "encode") UsageError("--strict needs -d");
  if (options.useName && !options.outputPath.empty()) {
    UsageError("-o and --use-name exclude each other");
  }
  const bool codec = options.command == "encode" || options.command == "decode";
  const bool toStdout = options.outputPath.empty() || IsStandardOutputPath(options.outputPath);
  // Limited to the codecs because uudecode can write to the begin line's name, where --force has a
  // meaning without -o.
  if (codec && options.force && toStdout) {
    UsageError("--force needs -o FILE");
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The column where help text starts. With the width of 90 below, that leaves 68 characters for
// text on a line.
constexpr size_t kHelpIndent = 22;
constexpr size_t kHelpWidth = 90;

// "  SPELLING          TEXT", the text wrapped at word ends and indented under itself; a
// spelling too long for its column puts the text on the next line.
std::string HelpLine(const std::string &spelling, const std::string &text) {
  std::string out = "  " + spelling;
  size_t column = out.size();
  // At least two spaces must separate spelling and text. "  -i, --ignore-garbage" is 22
  // characters, so its text moves to the next line. The check also keeps the subtraction below
  // from wrapping around.
  if (column + 2 > kHelpIndent) {
    out += "\n";
    column = 0;
  }
  out.append(kHelpIndent - column, ' ');
  column = kHelpIndent;
  size_t at = 0;
  bool lineStart = true;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // The 1 is the space before the word. A word at the start of a line is placed without this
    // test, so one longer than the column overflows instead of causing endless breaks.
    if (!lineStart && column + 1 + word.size() > kHelpWidth) {
      out += "\n" + std::string(kHelpIndent, ' ');
      column = kHelpIndent;
      lineStart = true;
    }
    if (!lineStart) out += ' ', ++column;
    out += word;
    column += word.size();
    lineStart = false;
    // Skips the space. After the last word this goes past the end of the text, which ends the
    // loop.
    at = end + 1;
  }
  return out + "\n";
}

}  // namespace

std::string DecodeEscapes(const std::string &text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    // Steps from the backslash to the escape letter, and refuses a backslash with nothing after it
    // before the switch reads that position.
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
        // The bounds are tested before each read, and a missing digit counts as a bad one, so
        // "\x4" at the end of the text is refused.
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) UsageError("--break-string: \\x needs two hex digits");
        // "\x0A" gives 0 * 16 + 10 = 10, a line feed. Exactly two digits are used, so "\x0A1" is a
        // line feed followed by "1".
        bytes += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own increment then moves past the last of them.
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

std::string OptionList(const std::string &command) {
  const CommandEntry *entry = FindCommand(command);
  // An empty or unknown name selects kBeforeCommand, a bit that only the global options carry.
  const unsigned bit = entry != nullptr ? entry->bit : kBeforeCommand;
  std::string list;
  for (const OptionEntry &option : kOptions) {
    const bool host = option.commands == kGlobal;
    // A command's list leaves out the global options, which appear only in the list made without a
    // command.
    if ((option.commands & bit) == 0 || (entry != nullptr && host)) continue;
    std::string spelling = option.shortName != 0 ? std::string("-") + option.shortName + ", " : "";
    spelling += std::string("--") + option.longName;
    // An optional value's name brings its own brackets and "=", giving "--progress[=WHEN]" against
    // "--wrap N".
    if (option.argument == Argument::Required) spelling += " ";
    spelling += option.valueName;
    list += HelpLine(spelling, option.help);
  }
  return list;
}

Options ParseArguments(int argc, char **argv) {
  Options options = ArgumentWalker(argc, argv).Walk();
  // Runs after the whole walk, so the rules on combinations do not depend on the order of the
  // options: --yield --url fails just as --url --yield does.
  Settle(options);
  return options;
}

}  // namespace qvzhost
