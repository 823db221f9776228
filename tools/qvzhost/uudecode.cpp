// uudecode [-o OUTFILE] [FILE...], as sharutils takes it: each input's text decoded in turn,
// its bytes written to the name in its begin line unless -o says where.
//
// The text streams: it is cut only where the decoder starts a line of its own
// (FindUuDecodeCut), and each piece is decoded by its own call. The tool reads the pieces'
// lines as the decoder does, for three things only: lines before the begin line are skipped
// (the piece that holds it goes from it on), the begin line's mode and name are read as
// sharutils reads them, and the first zero line after it ends the input. Every later piece
// goes behind a begin line of its own, so that the decoder reads its lines as the data lines
// they are in the whole text, and every piece is followed by a zero line, since the decoder
// gives bytes only for data that one ends.
//
// A "begin-base64" text is Base64 lines up to a line "====": their text goes through
// DecodeBase64QVZ piece by piece, the characters of a group left open by one piece handed on
// to the next.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/qvzhost/interrupt.h"
#include "tools/qvzhost/io.h"
#include "tools/qvzhost/output_file.h"
#include "tools/qvzhost/piece_rules.h"
#include "tools/qvzhost/piece_sizes.h"
#include "tools/qvzhost/progress_bar.h"
#include "tools/qvzhost/qvzhost.h"
#include "tools/qvzhost/session.h"
#include "tools/qvzhost/size_change.h"
#include "tools/qvzhost/uu_begin_line.h"

namespace qvzhost {
namespace {

using simhost::Value;

constexpr uint64_t kUuDecodePieceBytes = uint64_t{1} << 20;
// In front of every piece after the one that held the text's begin line.
constexpr char kPieceBeginLine[] = "begin 644 piece\n";
// After every piece: the decoder gives its bytes only for data that a zero line ends. The line
// end first closes a line that the cut left open at 511 bytes, where the decoder would have
// ended it as well.
constexpr char kZeroLineAfter[] = "\n`\n";

std::string Text(const unsigned char *text, size_t length) {
  return std::string(reinterpret_cast<const char *>(text), length);
}

// What the pieces so far have shown of one input's text.
struct UuStream {
  bool begun = false;     // its begin line has been read
  bool complete = false;  // its zero line (or "====" line) has been read
  BeginLine begin;
  uint64_t bytes = 0;  // decoded so far
};

// The Base64 lines of a begin-base64 text, decoded piece by piece.
class Base64Lines {
 public:
  // Decodes text[0, length), which follows the text decoded so far; `last`: nothing follows.
  std::string Decode(simhost::Host &host, const Options &options, const unsigned char *text,
                     size_t length, bool last) {
    if (stopped_) return {};
    std::string piece = open_ + Text(text, length);
    const auto *bytes = reinterpret_cast<unsigned char *>(piece.data());
    const DecodeCut cut = FindDecodeCut(bytes, piece.size(), false);
    const bool whole = last && !cut.stop;
    const size_t end = whole ? piece.size() : cut.end;
    stopped_ = cut.stop;
    open_.clear();
    if (!whole && !cut.stop) {
      open_ = piece.substr(cut.end);
      open_.resize(
          KeepOpenGroup(reinterpret_cast<unsigned char *>(open_.data()), 0, open_.size(), false));
    }
    if (end == 0) return {};
    piece.resize(end);
    std::string decoded = BytesOf(
        CallGlobal(host, options, "DecodeBase64QVZ", {Value::Bytes(std::move(piece))}).result);
    CheckDecodedPiece(decoded, DecodedLength(cut.alphabet + (whole ? cut.open : 0)));
    return decoded;
  }

 private:
  std::string open_;  // the alphabet characters of a group the last piece left open
  bool stopped_ = false;
};

// Where a begin-base64 text's data lines end in text[at, length): the start of its "===="
// line, or `length`.
size_t FindBase64EndLine(const unsigned char *text, size_t length, size_t at) {
  while (at < length && !IsBase64EndLine(text, length, at)) at = NextUuLine(text, length, at);
  return at;
}

// Decodes the piece text[0, length), which starts where the decoder starts a line, and
// answers its bytes. `onBegin` is called once the begin line has been read.
template <class OnBegin>
std::string DecodeUuPiece(simhost::Host &host, const Options &options, const unsigned char *text,
                          size_t length, bool inputEnded, UuStream &stream, Base64Lines &base64,
                          OnBegin &&onBegin) {
  size_t data = 0;  // where the piece's data lines start
  size_t from = 0;  // where the text handed to the uudecoder starts
  if (!stream.begun) {
    from = FindBeginLine(text, length);
    if (from == length) return {};  // the decoder skips every line before the begin line
    stream.begun = true;
    stream.begin = ParseBeginLine(text + from, length - from);
    onBegin(stream);
    data = NextUuLine(text, length, from);
  }
  std::string bytes;
  if (stream.begin.base64) {
    const size_t end = FindBase64EndLine(text, length, data);
    stream.complete = end < length;
    bytes = base64.Decode(host, options, text + data, end - data, stream.complete || inputEnded);
  } else {
    // The piece that holds the begin line starts with it; every later one gets one of its own.
    std::string piece = data > 0 ? std::string() : std::string(kPieceBeginLine);
    piece += Text(text + from, length - from);
    stream.complete = FindUuZeroLine(text + data, length - data) < length - data;
    piece += kZeroLineAfter;
    bytes = BytesOf(CallGlobal(host, options, "uuDecodeQVZ",
                               {Value::Bytes(std::move(piece)), Value::Nil(), Value::Int(0)})
                        .result);
  }
  stream.bytes += bytes.size();
  return bytes;
}

// Reads one input's text piece by piece and hands each piece's bytes to `deliver`, until
// its zero line or the end of the input.
template <class OnBegin, class Deliver>
UuStream DecodeUuText(simhost::Host &host, const Options &options, InputFile &input,
                      ProgressBar &bar, uint64_t &read, OnBegin &&onBegin, Deliver &&deliver) {
  UuStream stream;
  Base64Lines base64;
  PieceSizes sizes(kUuDecodePieceBytes);
  // Room for the largest piece and the rest of a line that a cut must wait for.
  std::vector<unsigned char> buffer(sizes.largest() + kUuReadLineBytes + 1);
  size_t held = 0;
  while (!stream.complete) {
    if (Interrupted()) FailInterrupted();
    const size_t before = held;
    // What has come is decoded when more would take waiting.
    held = input.Fill(buffer.data(), held, buffer.size(), held + 1);
    read += held - before;
    // Line ends at the front end the line before: the decoder steps over them all.
    const size_t ends = LeadingLineEnds(buffer.data(), held);
    std::copy(buffer.begin() + ends, buffer.begin() + held, buffer.begin());
    held -= ends;
    if (ends > 0 && !input.ended()) continue;
    if (held == 0) break;
    const size_t wanted = static_cast<size_t>(sizes.Next());
    size_t cut =
        input.ended() && held <= wanted ? held : FindUuDecodeCut(buffer.data(), held, wanted);
    if (cut == 0 && !input.ended()) continue;  // the first line has not come whole yet
    if (cut == 0) cut = held;                  // the input ended inside its last line
    const bool lastPiece = input.ended() && cut == held;
    deliver(DecodeUuPiece(host, options, buffer.data(), cut, lastPiece, stream, base64, onBegin));
    bar.Update(read - (held - cut));
    std::copy(buffer.begin() + cut, buffer.begin() + held, buffer.begin());
    held -= cut;
  }
  return stream;
}

// gzip's rule: binary data goes to a terminal only when the user asks for standard output by
// name.
void RefuseTerminal(const Options &options, bool terminal) {
  if (terminal && options.outputPath != "-") {
    Fail("will not write binary data to a terminal; use -o - to write it anyway");
  }
}

// The file that one input's bytes go to, chosen when its begin line has been read: the one -o
// names, else the begin line's name; "" for standard output.
std::string DestinationPath(const Options &options, const BeginLine &begin) {
  if (IsStandardOutputPath(options.outputPath)) return "";
  if (!options.outputPath.empty()) return options.outputPath;
  const std::string refusal = BeginNameRefusal(begin.name);
  if (!refusal.empty()) {
    Fail("will not write to the begin line's name " + Quoted(begin.name) + ": " + refusal +
         " (use -o FILE, or -o - for standard output)");
  }
  return begin.name;
}

// Opens where one input's bytes go, once its begin line has been read; answers the file's
// path, "" for standard output.
std::string OpenDestination(const Options &options, const BeginLine &begin,
                            std::optional<Output> &output) {
  const std::string file = DestinationPath(options, begin);
  if (file.empty()) {
    output.emplace();
  } else {
    output.emplace(file, begin.mode, options.force, !options.outputPath.empty());
  }
  RefuseTerminal(options, output->IsTerminal());
  return file;
}

// Fails unless the input held a begin line and its text up to its last line. Bytes of a text
// that breaks off stay written where they went out: on standard output, a device or a FIFO.
void CheckComplete(const UuStream &stream, const InputFile &input, bool kept) {
  const std::string where = input.isStdin() ? std::string() : " in " + input.name();
  if (!stream.begun) Fail("no uuencoded data found (no \"begin\" line)" + where);
  if (stream.complete) return;
  const std::string written = kept && stream.bytes > 0
                                  ? std::to_string(stream.bytes) + " bytes written"
                                  : std::string("nothing written");
  Fail("the uuencoded data" + where + " breaks off before its last line; " + written);
}

void DecodeInput(simhost::Host &host, const Options &options, const std::string &path) {
  InputFile input(path);
  ProgressBar bar(options.progress, "uudecode", input.size());
  std::optional<Output> output;
  std::string file;
  uint64_t read = 0;
  const UuStream stream = DecodeUuText(
      host, options, input, bar, read,
      [&](const UuStream &seen) { file = OpenDestination(options, seen.begin, output); },
      [&](const std::string &bytes) {
        if (!bytes.empty()) output->Write(bar, bytes);
      });
  CheckComplete(stream, input, !output || output->Kept());
  if (output) output->Finish();
  if (options.verbose && !file.empty()) {
    Note("wrote " + std::to_string(stream.bytes) + " bytes to " + Quoted(file));
  }
  WarnIfSizeChanged(input, read, input.ended());
  bar.Complete(read);
}

}  // namespace

int RunUudecode(const Options &options) {
  std::vector<std::string> inputs = options.operands;
  if (inputs.empty()) inputs.push_back("-");
  if (inputs.size() > 1 && !options.outputPath.empty() &&
      !IsStandardOutputPath(options.outputPath)) {
    UsageError(
        "-o FILE takes one input; the bytes of several go to standard output (-o -) "
        "or each to the name in its begin line");
  }
  auto host = LoadHost(options);
  for (const std::string &path : inputs) DecodeInput(*host, options, path);
  return 0;
}

}  // namespace qvzhost
