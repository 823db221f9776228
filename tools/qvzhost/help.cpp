// The --help texts, one per command and an overview. What each says of its options comes
// from the option table (OptionList); these texts say what the command does.
#include <string>

#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {
namespace {

// One command's help, split in two because the option list between the halves is made at run time.
// None of the three pointers may be null, since HelpText compares and joins them as C strings. A
// command with nothing to say after its options has "" as its tail, as info does.
struct CommandHelp {
  const char *command;  // "": the overview
  // Ends with a line end, so that the option list starts on a line of its own.
  const char *head;     // before the option list
  // Where it is not empty it opens with a line end, which the raw string keeps: that separates it
  // from the list above.
  const char *tail;     // after it
};

// The raw strings are printed exactly as they stand, so their line breaks and indents are the
// layout the user sees, and a closing parenthesis directly before a double quote would end a text
// early. The entry named "" must stay, because HelpText falls back on it for unknown names. Some
// facts here are also written elsewhere, such as the host range 2013.0 up to 3000.0 in
// RouteSection of info.cpp, and have to change together.
const CommandHelp kHelp[] = {
    {"", R"(usage: qvzhost [HOST OPTIONS] COMMAND [OPTIONS] [OPERANDS]

Runs the Base64QVZ plug-in in the simulated host and calls its functions as a script would.
Input comes from FILE, or from standard input when FILE is missing or "-". Every command
reads, codes and writes in pieces of about a megabyte, each coded by one call of the
plug-in's function, so inputs of any size run in a few megabytes of memory.
The plug-in is the file --plugin names, else the one QVZ_PLUGIN names, else the plug-in
file beside qvzhost's own (Base64QVZ.so, .dll on Windows, .dylib on macOS), else the one
built with qvzhost in its build tree.

commands:
  info                what the host saw when the plug-in loaded
  encode [FILE]       Base64 (or URL-safe Base64 with --url)
  decode [FILE]       Base64 text back to bytes (also: encode -d)
  uuencode [-m] [FILE] NAME
                      uuencoded (or begin-base64) text with NAME in its begin line
  uudecode [-o FILE] [FILE...]
                      uuencoded or begin-base64 text back to the file it names

host options (before or after the command):
)",
     R"(
Messages start with "qvzhost: COMMAND: ". Ctrl-C stops any run at once and writes nothing
more.
exit status: 0 done, 1 failed, 2 bad usage, 130 interrupted.
)"},
    {"info", R"(usage: qvzhost info [--host-version V | --no-version] [--runtime]

Loads the plug-in and shows what the host saw: the host version and the interface version
the plug-in announced, where the global functions went (into the module Base64GlobalsQVZ on
hosts from 2013.0 up to 3000.0, one by one on all others), the class Base64QVZ with its
property, methods and events, the module or the one-by-one functions with their
declarations and flags (hex), and the lines the plug-in logged while it loaded. It takes
the host options only (qvzhost --help).
)",
     ""},
    {"encode", R"(usage: qvzhost encode [OPTIONS] [FILE]

Encodes the bytes of FILE (or standard input) as Base64 through EncodeBase64QVZ. On a
terminal, text that does not end with a line end gets one; files and pipes get the exact
text. A break string that holds Base64 characters or "=" draws a warning: the text would
not decode back to the input.

options:
)",
     R"(
--progress takes the Base64QVZ class's EncodeBase64 method, whose Working events move the
bar; with --url it takes EncodeBase64URLQVZ, and the bar moves with the bytes read.
)"},
    {"decode", R"(usage: qvzhost decode [OPTIONS] [FILE]

Decodes Base64 text from FILE (or standard input) through DecodeBase64QVZ. Line ends and
spaces are skipped; padding may be missing; the first "=" in the third or fourth place of a
group ends the data. Other characters outside the alphabet are skipped too, and data after
the end is ignored: each draws one warning with its count (exit 0), or with --strict fails
the run.

options:
)",
     R"(
--progress takes the Base64QVZ class's DecodeBase64 method, whose Working events move the
bar; with --url it takes DecodeBase64URLQVZ, and the bar moves with the bytes read.
)"},
    {"uuencode", R"(usage: qvzhost uuencode [OPTIONS] [FILE] NAME

Writes the bytes of FILE (or standard input, when FILE is missing or "-") as uuencoded text
through uuEncodeQVZ, with NAME in the begin line, as sharutils' uuencode does. NAME may not
be empty or hold a line end. A name with white space or a control character draws a
warning that says what the decoders make of it.

options:
)",
     R"(
--progress moves the bar with the bytes read (uuEncodeQVZ and EncodeBase64QVZ report none).
)"},
    {"uudecode", R"(usage: qvzhost uudecode [OPTIONS] [FILE...]

Decodes uuencoded text from each FILE in turn (or standard input) through uuDecodeQVZ, or a
begin-base64 text through DecodeBase64QVZ, a piece of about a megabyte of whole lines at a
time, and writes the bytes to the file named in the begin line, as sharutils' uudecode does.
The name is the whole rest of the begin line, less the white space at its ends. It is
refused when it holds "/" or "\", is "." or "..", "-" or empty, or holds a control
character: -o then says where the bytes go. Text before the begin line is skipped, and
nothing after the data's last line is read. Binary data goes to a terminal only with -o -.

options:
)",
     R"(
A new file gets the permission bits of the begin line's mode (mode & 0777, less the umask;
never setuid, setgid or sticky). It is made when the begin line has been read, and removed
again when the run fails or is interrupted; a replaced file is replaced only once all of
the data has decoded.
--progress moves the bar with the bytes read (uuDecodeQVZ reports none).
)"},
};

}  // namespace

// Finds the entry by exact, case-sensitive name and puts the option list for the same name between
// its halves. An empty command matches the entry named "" and so gives the general text.
std::string HelpText(const std::string &command) {
  for (const CommandHelp &help : kHelp) {
    // The std::string on the left makes this a comparison of characters, not of pointers. In the
    // sum, the string from OptionList has to stand between the two halves, as two plain char
    // pointers cannot be added.
    if (command == help.command) return help.head + OptionList(command) + help.tail;
  }
  // Reached for a name without an entry, for example "encod". The second call finds the "" entry
  // in the loop, so the recursion is one level deep; without that entry it would not end.
  return HelpText("");
}

}  // namespace qvzhost
