// uuencode [-m] [FILE] NAME, as sharutils takes it, through the registered uuEncodeQVZ, or
// EncodeBase64QVZ for the begin-base64 form (-m).
//
// The text streams: each piece of whole 45-byte lines is encoded by its own call. Of each
// uuEncodeQVZ call's text the tool keeps the begin line only from the first and the closing
// zero and end lines only from the last; the data lines in between are the plug-in's, as one
// call would write them. With -m the tool writes the begin and "====" lines itself, and each
// piece's lines of 60 Base64 characters come from one call with a line feed after each full
// line; the last line gets its line feed from the tool.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/qvzhost/io.h"
#include "tools/qvzhost/output_file.h"
#include "tools/qvzhost/piece_rules.h"
#include "tools/qvzhost/piece_sizes.h"
#include "tools/qvzhost/progress_bar.h"
#include "tools/qvzhost/qvzhost.h"
#include "tools/qvzhost/session.h"
#include "tools/qvzhost/size_change.h"

namespace qvzhost {
namespace {

using simhost::Value;

constexpr uint64_t kUuPieceBytes = kUuLineBytes * 23302;  // about a megabyte of whole lines
constexpr char kUuClosing[] = "`\nend\n";                 // the zero line and the end line
constexpr size_t kUuClosingLength = sizeof kUuClosing - 1;
constexpr uint32_t kStdinMode = 0666;  // less the umask, as sharutils does
constexpr int64_t kBase64LineCharacters = 60;
constexpr char kBase64EndLine[] = "====\n";

// The mode of the begin line: --mode, else the input file's permission bits.
uint32_t BeginMode(const Options &options, const InputFile &input) {
  if (options.mode) return *options.mode;
  struct stat info {};
  if (!input.isStdin() && fstat(input.fd(), &info) == 0) return info.st_mode & 0777;
  return kStdinMode & ~CurrentUmask();
}

// A name with a line end would end the begin line early, and an empty one gives a begin
// line that no decoder takes.
void CheckName(const std::string &name) {
  if (name.empty()) UsageError("the name is empty; a begin line without one decodes nowhere");
  if (name.find_first_of("\r\n") != std::string::npos) {
    UsageError("the name " + Quoted(name) + " holds a line end, which would end the begin line");
  }
}

// What the decoders make of a name: uuDecodeQVZ gives back its first word; sharutils'
// uudecode and qvzhost's keep it whole, less the white space at its ends; qvzhost's refuses
// one that holds a control character (a tab among them) unless -o names the output.
void WarnOfName(const std::string &name) {
  const bool space = name.find_first_of(" \t\v\f") != std::string::npos;
  const bool control = std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  if (space) {
    Note("warning: the name " + Quoted(name) +
         " holds white space: uuDecodeQVZ gives back its first word only; sharutils' "
         "uudecode and qvzhost uudecode keep the whole name, less white space at its ends");
  }
  if (control) {
    Note("warning: the name " + Quoted(name) +
         " holds a control character: qvzhost uudecode writes it only to a file that -o names");
  }
}

std::string OctalOf(uint32_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode));
  return text;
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
  if (!framed) Fail("the plug-in gave no uuencoded text (out of memory?)");
  piece.dataStart = lineEnd + 1;
  piece.dataEnd = text.size() - kUuClosingLength;
  return piece;
}

// The text of one piece: uuencoded lines, or with -m Base64 lines.
std::string PieceText(simhost::Host &host, const Options &options, const unsigned char *bytes,
                      size_t length, bool first, bool last, const std::string &name,
                      uint32_t mode) {
  if (!options.base64) {
    const UuText piece = UuEncodePiece(host, options, bytes, length, name, mode);
    const size_t from = first ? 0 : piece.dataStart;
    const size_t to = last ? piece.text.size() : piece.dataEnd;
    return piece.text.substr(from, to - from);
  }
  std::string text = first ? "begin-base64 " + OctalOf(mode) + " " + name + "\n" : "";
  if (length > 0) {
    std::string lines = BytesOf(
        CallGlobal(host, options, "EncodeBase64QVZ",
                   {Value::Bytes(std::string(reinterpret_cast<const char *>(bytes), length)),
                    Value::Int(kBase64LineCharacters), Value::Bytes("\n")})
            .result);
    if (lines.size() != EncodedLength(length, kBase64LineCharacters, 1)) {
      Fail("the plug-in gave no Base64 text (out of memory?)");
    }
    if (lines.back() != '\n') lines += '\n';
    text += lines;
  }
  if (last) text += kBase64EndLine;
  return text;
}

}  // namespace

int RunUuencode(const Options &options) {
  const std::string &name = options.operands.back();
  CheckName(name);
  InputFile input(options.operands.size() > 1 ? options.operands[0] : std::string());
  const uint32_t mode = BeginMode(options, input);
  WarnOfName(name);
  ProgressBar bar(options.progress, "uuencode", input.size());
  auto host = LoadHost(options);
  PieceSizes sizes(kUuPieceBytes);
  std::vector<unsigned char> buffer(std::max<uint64_t>(sizes.largest(), kUuLineBytes) + 1);
  size_t held = 0;
  uint64_t done = 0;
  for (bool first = true;; first = false) {
    const size_t wanted =
        static_cast<size_t>(std::max<uint64_t>(1, sizes.Next() / kUuLineBytes) * kUuLineBytes);
    // Once a line and a byte beyond it have come, the whole lines that have come are coded
    // when more would take waiting; the byte beyond keeps the input's end in the last piece.
    held = input.Fill(buffer.data(), held, wanted + 1, kUuLineBytes + 1);
    const bool last = held <= wanted && input.ended();
    const size_t whole = held <= wanted ? (held - 1) / kUuLineBytes * kUuLineBytes : wanted;
    const size_t length = last ? held : whole;
    WriteStdoutBeside(bar,
                      PieceText(*host, options, buffer.data(), length, first, last, name, mode));
    done += length;
    bar.Update(done);
    std::copy(buffer.begin() + length, buffer.begin() + held, buffer.begin());
    held -= length;
    if (last) break;
  }
  WarnIfSizeChanged(input, done, true);
  bar.Complete(done);
  return 0;
}

}  // namespace qvzhost
