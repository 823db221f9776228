// uuencode and uudecode through the registered uuEncodeQVZ and uuDecodeQVZ.
//
// uuencode streams: each piece of whole 45-byte lines is encoded by its own call, and of each
// call's text the tool keeps the begin line only from the first and the closing zero and end
// lines only from the last; the data lines in between are the plug-in's, as one call would
// write them. uudecode makes one call on the whole text, since cutting uuencoded text into
// pieces would need a second reader of the format inside the tool. Its bytes go to standard
// output unless a file is asked for; the name in the begin line is used only with
// --use-name, and only as a plain name in the current folder.
#include <sys/stat.h>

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
  // The call cannot be asked to stop; nothing of the run is written before it returns.
  EndAtOnceOnInterrupt endAtOnce;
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

// The decoder names the file exactly when it found the line that ends the data; only a
// nameless file whose data is empty is left indistinguishable from text that broke off.
void CheckComplete(const Decoded &decoded) {
  if (decoded.name || !decoded.bytes.empty()) return;
  if (decoded.mode == 0) Fail("uudecode: no uuencoded data found (no \"begin\" line)");
  Fail("uudecode: the uuencoded data breaks off before its last line; nothing written");
}

std::string TargetPath(const Options &options, const Decoded &decoded) {
  if (!options.outputPath.empty()) return options.outputPath;
  const std::string name = decoded.name.value_or("");
  const std::string reason = UnsafeNameReason(name);
  if (!reason.empty()) {
    Fail("uudecode: will not write to the begin line's name " + Quoted(name) + ": " + reason +
         " (use -o PATH)");
  }
  return name;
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
  std::string text = input.ReadAll(kHostStringMax);
  auto host = LoadHost(options);
  const Decoded decoded = CallDecoder(*host, options, std::move(text));
  CheckComplete(decoded);
  if ((options.outputPath.empty() && !options.useName) || options.outputPath == "-") {
    WriteStdout(decoded.bytes);
    return 0;
  }
  const std::string path = TargetPath(options, decoded);
  const uint32_t mode = static_cast<uint32_t>(decoded.mode);
  WriteNewFile(path, decoded.bytes, mode, options.force);
  if (options.verbose)
    Note("wrote " + std::to_string(decoded.bytes.size()) + " bytes to " + Quoted(path));
  return 0;
}

}  // namespace qvzhost
