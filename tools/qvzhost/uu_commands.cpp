// uuencode and uudecode through the registered uuEncodeQVZ and uuDecodeQVZ. The decoded
// bytes go to standard output unless a file is asked for; the name in the begin line is used
// only with --use-name, and only as a plain name in the current folder.
#include <cstdint>
#include <optional>
#include <string>

#include "tools/qvzhost/io.h"
#include "tools/qvzhost/output_file.h"
#include "tools/qvzhost/qvzhost.h"
#include "tools/qvzhost/session.h"

namespace qvzhost {
namespace {

using simhost::Value;

// The text grows to about 1.4 times the data, with a begin line and a few short lines.
constexpr uint64_t kUuencodeInputMax = kHostStringMax / 3 * 2;

struct Decoded {
  std::string bytes;
  std::optional<std::string> name;  // nullopt: the decoder left the variable alone
  int64_t mode = 0;
};

Decoded CallDecoder(simhost::Host &host, const Options &options, const std::string &text) {
  const simhost::CallResult call =
      CallGlobal(host, options, "uuDecodeQVZ", {Value::Bytes(text), Value::Nil(), Value::Int(0)});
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

int RunUuencode(const Options &options) {
  const std::string &name = options.operands[0];
  const std::string data = ReadInput(
      options.operands.size() > 1 ? options.operands[1] : std::string(), kUuencodeInputMax);
  auto host = LoadHost(options);
  const simhost::CallResult call =
      CallGlobal(*host, options, "uuEncodeQVZ",
                 {Value::Bytes(data), Value::Str(name), Value::Int(options.mode)});
  const std::string text = BytesOf(call.result);
  if (text.empty()) Fail("uuencode: the plug-in gave no result (out of memory?)");
  WriteStdout(text);
  return 0;
}

int RunUudecode(const Options &options) {
  const std::string text =
      ReadInput(options.operands.empty() ? std::string() : options.operands[0], kHostStringMax);
  auto host = LoadHost(options);
  const Decoded decoded = CallDecoder(*host, options, text);
  CheckComplete(decoded);
  if (options.outputPath.empty() && !options.useName) {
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
