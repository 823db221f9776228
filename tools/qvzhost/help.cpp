// The --help texts, one per command and an overview.
#include <string>

#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {
namespace {

constexpr const char *kOverview = R"(usage: qvzhost [HOST OPTIONS] COMMAND [OPTIONS] [OPERANDS]

Runs the Base64QVZ plug-in in the simulated host and calls its functions as a script would.
Input comes from FILE, or from standard input when FILE is missing or "-". Every command
reads, codes and writes in pieces of about a megabyte, each coded by one call of the
plug-in's function, so inputs of any size run in a few megabytes of memory.

commands:
  info                what the host saw when the plug-in loaded
  encode [FILE]       Base64 (or URL-safe Base64 with --url)
  decode [FILE]       Base64 text back to bytes (also: encode -d)
  uuencode [FILE] NAME  uuencoded text with NAME in its begin line
  uudecode [FILE]     uuencoded text back to bytes

host options (before or after the command):
  --host-version V    the version the host reports (default 2020.02)
  --no-version        the host reports no version
  --runtime           the host is a built application, not the development environment
  --plugin PATH       load this plug-in file instead of the one built beside qvzhost
  -v, --verbose       notes on standard error: the load log, each call's log lines
  -h, --help          this text; 'qvzhost COMMAND --help' for a command
  --version           the version of qvzhost

Ctrl-C stops any run at once and writes nothing more.
exit status: 0 done, 1 failed, 2 bad usage, 130 interrupted.
)";

constexpr const char *kInfo = R"(usage: qvzhost info [--host-version V | --no-version] [--runtime]

Loads the plug-in and shows what the host saw: the host version and the interface version
the plug-in announced, where the global functions went (into the module Base64GlobalsQVZ on
hosts from 2013.0 up to 3000.0, one by one on all others), the class Base64QVZ with its
property, methods and events, the module or the one-by-one functions with their
declarations and flags (hex), and the lines the plug-in logged while it loaded.
)";

constexpr const char *kEncode = R"(usage: qvzhost encode [OPTIONS] [FILE]

Encodes the bytes of FILE (or standard input) as Base64 through EncodeBase64QVZ.

  --url               URL-safe Base64 ("-" and "_", no padding) through EncodeBase64URLQVZ
  -w, --wrap N        lines of N characters, N rounded up to a multiple of 4; 0, the
                      default, gives one line
  --break-string S    what follows each full line, with the escapes \r \n \t \\ \xHH;
                      "\r\n" when only --wrap is given; --break-string alone wraps at 76
  -d, --decode        decode instead, as 'qvzhost decode' (the spelling of base64(1))
  -i, --ignore-garbage  accepted with -d; the decoder always skips foreign characters
  --progress, --progress=auto, --progress=always
                      encode through a Base64QVZ instance and draw a progress bar on
                      standard error; auto (plain --progress) draws only on a terminal
  --yield             let the host run pending work while encoding (implies --progress)
)";

constexpr const char *kDecode = R"(usage: qvzhost decode [OPTIONS] [FILE]

Decodes Base64 text from FILE (or standard input) through DecodeBase64QVZ. Line ends,
spaces and other characters outside the alphabet are skipped; padding may be missing; the
first "=" in the third or fourth place of a group ends the data, and nothing after it is
read.

  --url               URL-safe Base64 through DecodeBase64URLQVZ (takes "+" and "/" too)
  -i, --ignore-garbage  accepted; the decoder always skips foreign characters
  -d, --decode        accepted (the spelling of base64(1))
  --progress, --progress=auto, --progress=always
                      decode through a Base64QVZ instance and draw a progress bar on
                      standard error; auto (plain --progress) draws only on a terminal
  --yield             let the host run pending work while decoding (implies --progress)
)";

constexpr const char *kUuencode = R"(usage: qvzhost uuencode [--mode OCTAL] [FILE] NAME

Writes the bytes of FILE (or standard input, when FILE is missing or "-") as uuencoded text
through uuEncodeQVZ, with NAME in the begin line, as sharutils' uuencode does. A name that
holds white space draws a warning: decoders give back its first word only, and the encoder
ends it at a line end.

  --mode OCTAL        the file mode of the begin line, in octal; by default FILE's own
                      permission bits, or 0666 less the umask for standard input
)";

constexpr const char *kUudecode = R"(usage: qvzhost uudecode [-o PATH | --use-name] [--force] [FILE]

Decodes uuencoded text from FILE (or standard input) through uuDecodeQVZ, a piece of about
a megabyte of whole lines at a time, and writes the bytes to standard output as they come.
Text before the begin line is skipped, and nothing after the data's last line is read.

  -o, --output PATH   write the bytes to PATH instead ("-": standard output)
  --use-name          write them to the file named in the begin line, in the current
                      folder; refused when that name holds "/" or "\", is "." or "..",
                      or is empty
  --force             write over an existing file: a regular file is replaced at once
                      (written beside it, then renamed), a device or FIFO is written
                      through; a symbolic link is never followed or replaced

A new file gets the permission bits of the begin line's mode (mode & 0777, less the umask;
never setuid, setgid or sticky). It is made when the begin line has been read, and removed
again when the run fails or is interrupted; a replaced file is replaced only once all of
the data has decoded.
)";

}  // namespace

std::string HelpText(const std::string &command) {
  if (command == "info") return kInfo;
  if (command == "encode") return kEncode;
  if (command == "decode") return kDecode;
  if (command == "uuencode") return kUuencode;
  if (command == "uudecode") return kUudecode;
  return kOverview;
}

}  // namespace qvzhost
