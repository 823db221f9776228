// uuencode and uudecode through the registered uuEncodeQVZ and uuDecodeQVZ.
//
// uuencode streams: each piece of whole 45-byte lines is encoded by its own call, and of each
// call's text the tool keeps the begin line only from the first and the closing zero and end
// lines only from the last; the data lines in between are the plug-in's, as one call would
// write them.
//
// uudecode streams too: the text is cut only where the decoder starts a line of its own
// (FindUuDecodeCut), and each piece is decoded by its own call. The tool reads the pieces'
// lines as the decoder does, for two things only: lines before the begin line are skipped
// (the piece that holds it goes from it on), and the first zero line after it ends the run.
// Every later piece goes behind a begin line of its own, so that the decoder reads its lines
// as the data lines they are in the whole text, and every piece is followed by a zero line,
// since the decoder gives bytes only for data that one ends. The bytes go to standard output
// unless a file is asked for; the name in the begin line is used only with --use-name, and
// only as a plain name in the current folder.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/qvzhost/interrupt.h"
#include "tools/qvzhost/io.h"
#include "tools/qvzhost/output_file.h"
#include "tools/qvzhost/piece_rules.h"
#include "tools/qvzhost/piece_sizes.h"
#include "tools/qvzhost/qvzhost.h"
#include "tools/qvzhost/session.h"

namespace qvzhost {
namespace {

using simhost::Value;

constexpr uint64_t kUuPieceBytes = kUuLineBytes * 23302;  // about a megabyte of whole lines
constexpr char kUuClosing[] = "`\nend\n";                 // the zero line and the end line
constexpr size_t kUuClosingLength = sizeof kUuClosing - 1;
constexpr uint32_t kStdinMode = 0666;  // less the umask, as sharutils does

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The mode of the begin line: --mode, else the input file's permission bits.
uint32_t BeginMode(const Options &options, const InputFile &input) {
  if (options.mode) return *options.mode;
  struct stat info {};
  if (!input.isStdin() && fstat(input.fd(), &info) == 0) return info.st_mode & 0777;
  return kStdinMode & ~CurrentUmask();
}

void WarnOfWhiteSpace(const std::string &name) {
  if (name.find_first_of(" \t\n\v\f\r") == std::string::npos) return;
  Note("uuencode: warning: the name " + Quoted(name) +
       " holds white space; a decoder gives back its first word only");
}

// One call's text split into its begin line, data lines and closing lines.
struct UuText {
  std::string text;
  size_t dataStart = 0, dataEnd = 0;
};

UuText UuEncodePiece(simhost::Host &host, const Options &options, const unsigned char *bytes,
                     size_t length, const std::string &name, uint32_t mode) {
  UuText piece;
  piece.text =
      BytesOf(CallGlobal(host, options, "uuEncodeQVZ",
                         {Value::Bytes(std::string(reinterpret_cast<const char *>(bytes), length)),
                          Value::Str(name), Value::Int(mode)})
                  .result);
  const std::string &text = piece.text;
  const size_t lineEnd = text.find('\n');
  const bool framed =
      lineEnd != std::string::npos && text.compare(0, 6, "begin ") == 0 &&
      text.size() >= lineEnd + 1 + kUuClosingLength &&
      text.compare(text.size() - kUuClosingLength, kUuClosingLength, kUuClosing) == 0;
  if (!framed) Fail("uuencode: the plug-in gave no uuencoded text (out of memory?)");
  piece.dataStart = lineEnd + 1;
  piece.dataEnd = text.size() - kUuClosingLength;
  return piece;
}

struct Decoded {
  std::string bytes;
  std::optional<std::string> name;  // nullopt: the decoder left the variable alone
  int64_t mode = 0;
};

Decoded CallDecoder(simhost::Host &host, const Options &options, std::string text) {
  const simhost::CallResult call = CallGlobal(
      host, options, "uuDecodeQVZ", {Value::Bytes(std::move(text)), Value::Nil(), Value::Int(0)});
  Decoded decoded;
  decoded.bytes = BytesOf(call.result);
  if (call.byref.size() == 2) {
    if (!call.byref[0].IsNil()) decoded.name = call.byref[0].bytes;
    decoded.mode = call.byref[1].integer;
  }
  return decoded;
}

constexpr uint64_t kUuDecodePieceBytes = uint64_t{1} << 20;
// In front of every piece after the one that held the text's begin line.
constexpr char kPieceBeginLine[] = "begin 644 piece\n";
// After every piece: the decoder gives its bytes only for data that a zero line ends. The line
// end first closes a line that the cut left open at 511 bytes, where the decoder would have
// ended it as well.
constexpr char kZeroLineAfter[] = "\n`\n";

// What the pieces so far have shown of the text.
struct UuStream {
  bool begun = false;     // its begin line has been read
  bool complete = false;  // its zero line has been read
  std::string name;       // the begin line's ("" when it names none), once begun
  int64_t mode = 0;
  uint64_t bytes = 0;  // decoded so far
};

// Decodes the piece text[0, length), which starts where the decoder starts a line, and
// answers its bytes.
std::string DecodeUuPiece(simhost::Host &host, const Options &options, const unsigned char *text,
                          size_t length, UuStream &stream) {
  std::string piece;
  size_t data = 0;  // where the piece's data lines start
  if (!stream.begun) {
    const size_t begin = FindUuBeginLine(text, length);
    if (begin == length) return {};  // the decoder skips every line before the begin line
    data = NextUuLine(text, length, begin);
    piece.assign(reinterpret_cast<const char *>(text) + begin, length - begin);
  } else {
    piece = kPieceBeginLine;
    piece.append(reinterpret_cast<const char *>(text), length);
  }
  stream.complete = FindUuZeroLine(text + data, length - data) < length - data;
  piece += kZeroLineAfter;
  Decoded decoded = CallDecoder(host, options, std::move(piece));
  if (!stream.begun) {
    stream.begun = true;
    stream.name = decoded.name.value_or("");
    stream.mode = decoded.mode;
  }
  stream.bytes += decoded.bytes.size();
  return std::move(decoded.bytes);
}

// Reads the text piece by piece and hands each piece's bytes to `deliver`, until the zero line
// or the end of the input.
template <class Deliver>
UuStream DecodeUuText(simhost::Host &host, const Options &options, InputFile &input,
                      Deliver &&deliver) {
  UuStream stream;
  PieceSizes sizes(kUuDecodePieceBytes);
  // Room for the largest piece and the rest of a line that a cut must wait for.
  std::vector<unsigned char> buffer(sizes.largest() + kUuReadLineBytes + 1);
  size_t held = 0;
  while (!stream.complete) {
    if (Interrupted()) FailInterrupted();
    held = input.Fill(buffer.data(), held, buffer.size());
    // Line ends at the front end the line before: the decoder steps over them all.
    const size_t ends = LeadingLineEnds(buffer.data(), held);
    std::copy(buffer.begin() + ends, buffer.begin() + held, buffer.begin());
    held -= ends;
    if (ends > 0 && !input.ended()) continue;
    if (held == 0) break;
    const size_t wanted = static_cast<size_t>(sizes.Next());
    size_t cut =
        input.ended() && held <= wanted ? held : FindUuDecodeCut(buffer.data(), held, wanted);
    if (cut == 0) cut = held;  // the input ended inside its last line
    deliver(stream, DecodeUuPiece(host, options, buffer.data(), cut, stream));
    std::copy(buffer.begin() + cut, buffer.begin() + held, buffer.begin());
    held -= cut;
  }
  return stream;
}

// As one call on the whole text gives them: bytes only when the zero line was found, and
// only a complete text with a name or bytes counts as found. (A begin line whose mode is 0
// reads as none.) Bytes of a text that breaks off stay written where they went out: on
// standard output, a device or a FIFO (`kept`).
void CheckComplete(const UuStream &stream, bool kept) {
  if (stream.complete && (!stream.name.empty() || stream.bytes > 0)) return;
  if (stream.mode == 0) Fail("uudecode: no uuencoded data found (no \"begin\" line)");
  const std::string written = kept && stream.bytes > 0
                                  ? std::to_string(stream.bytes) + " bytes written"
                                  : std::string("nothing written");
  Fail("uudecode: the uuencoded data breaks off before its last line; " + written);
}

// The file the bytes go to, once the begin line has named it.
std::string TargetPath(const Options &options, const std::string &name) {
  if (!options.outputPath.empty()) return options.outputPath;
  const std::string reason = UnsafeNameReason(name);
  if (!reason.empty()) {
    Fail("uudecode: will not write to the begin line's name " + Quoted(name) + ": " + reason +
         " (use -o PATH)");
  }
  return name;
}

int DecodeUuToStdout(simhost::Host &host, const Options &options, InputFile &input) {
  const UuStream stream = DecodeUuText(
      host, options, input, [](const UuStream &, const std::string &bytes) { WriteStdout(bytes); });
  CheckComplete(stream, true);
  return 0;
}

int DecodeUuToFile(simhost::Host &host, const Options &options, InputFile &input) {
  std::unique_ptr<NewFile> file;
  std::string path;
  const UuStream stream =
      DecodeUuText(host, options, input, [&](const UuStream &seen, const std::string &bytes) {
        if (!seen.begun) return;
        if (!file) {
          path = TargetPath(options, seen.name);
          file = std::make_unique<NewFile>(path, static_cast<uint32_t>(seen.mode), options.force);
        }
        file->Append(bytes);
      });
  CheckComplete(stream, file && file->WritesThrough());
  file->Finish();
  if (options.verbose) Note("wrote " + std::to_string(stream.bytes) + " bytes to " + Quoted(path));
  return 0;
}

}  // namespace

// uuencode [FILE] NAME, as in sharutils.
int RunUuencode(const Options &options) {
  const std::string &name = options.operands.back();
  InputFile input(options.operands.size() > 1 ? options.operands[0] : std::string());
  const uint32_t mode = BeginMode(options, input);
  WarnOfWhiteSpace(name);
  auto host = LoadHost(options);
  PieceSizes sizes(kUuPieceBytes);
  std::vector<unsigned char> buffer(std::max<uint64_t>(sizes.largest(), kUuLineBytes) + 1);
  size_t held = 0;
  for (bool first = true;; first = false) {
    const size_t wanted =
        static_cast<size_t>(std::max<uint64_t>(1, sizes.Next() / kUuLineBytes) * kUuLineBytes);
    held = input.Fill(buffer.data(), held, wanted + 1);
    const bool last = held <= wanted;
    const size_t length = last ? held : wanted;
    const UuText piece = UuEncodePiece(*host, options, buffer.data(), length, name, mode);
    const size_t from = first ? 0 : piece.dataStart;
    const size_t to = last ? piece.text.size() : piece.dataEnd;
    WriteStdout(piece.text.data() + from, to - from);
    std::copy(buffer.begin() + length, buffer.begin() + held, buffer.begin());
    held -= length;
    if (last) break;
  }
  return 0;
}

int RunUudecode(const Options &options) {
  InputFile input(options.operands.empty() ? std::string() : options.operands[0]);
  auto host = LoadHost(options);
  if ((options.outputPath.empty() && !options.useName) || options.outputPath == "-") {
    return DecodeUuToStdout(*host, options, input);
  }
  return DecodeUuToFile(*host, options, input);
}

}  // namespace qvzhost
