// encode and decode: Base64 or URL-safe Base64 of a whole input, through the registered
// global functions, or through a Base64QVZ instance for --progress.
#include <string>

#include "tools/qvzhost/class_run.h"
#include "tools/qvzhost/interrupt.h"
#include "tools/qvzhost/io.h"
#include "tools/qvzhost/qvzhost.h"
#include "tools/qvzhost/session.h"

namespace qvzhost {
namespace {

using simhost::Value;

std::string InputPath(const Options &options) {
  return options.operands.empty() ? std::string() : options.operands[0];
}

// The size of the text the plug-in makes: four characters for each group of three bytes, and
// the break string after each full line, the line that a group brings to the break position
// or beyond. Inputs stay below 2^31, so nothing here overflows.
uint64_t EncodedTextLength(uint64_t inputLength, int64_t breakposition, uint64_t breakLength) {
  const uint64_t groups = inputLength / 3 + (inputLength % 3 != 0);
  if (breakposition <= 0 || breakLength == 0) return 4 * groups;
  const uint64_t position = static_cast<uint64_t>(breakposition);
  const uint64_t groupsPerLine = position / 4 + (position % 4 != 0);
  return 4 * groups + groups / groupsPerLine * breakLength;
}

// A result the host cannot hold comes back empty from the plug-in; refuse it before the work.
void CheckEncodedFits(const Options &options, uint64_t inputLength) {
  const uint64_t length = EncodedTextLength(inputLength, options.wrap.value_or(0),
                                            options.breakString ? options.breakString->size() : 0);
  if (length > kHostStringMax) {
    Fail("encode: the encoded text would be " + std::to_string(length) +
         " bytes, more than a host string holds (" + std::to_string(kHostStringMax) + ")");
  }
}

// Interrupts are caught only where the plug-in can be asked to stop; elsewhere Ctrl-C ends
// the process at once, which is as safe, since nothing is written before the work is done.
void PrepareInterrupts(const Options &options) {
  if (options.progress != ProgressMode::Off) CatchInterrupt();
}

std::string ReadWhole(const Options &options) {
  std::string input = ReadInput(InputPath(options), kHostStringMax);
  if (Interrupted()) FailInterrupted();
  return input;
}

}  // namespace

int RunEncode(const Options &options) {
  PrepareInterrupts(options);
  const std::string input = ReadWhole(options);
  CheckEncodedFits(options, input.size());
  auto host = LoadHost(options);
  const Value breakposition = Value::Int(options.wrap.value_or(0));
  const Value breakstring = Value::Bytes(options.breakString.value_or(""));
  std::string text;
  if (options.progress != ProgressMode::Off) {
    text = RunThroughInstance(*host, options, "EncodeBase64",
                              {Value::Bytes(input), breakposition, breakstring});
  } else {
    const char *function = options.url ? "EncodeBase64URLQVZ" : "EncodeBase64QVZ";
    text = BytesOf(
        CallGlobal(*host, options, function, {Value::Bytes(input), breakposition, breakstring})
            .result);
  }
  // Every non-empty input has a non-empty encoding: an empty one means the plug-in failed.
  if (!input.empty() && text.empty()) Fail("encode: the plug-in gave no result (out of memory?)");
  WriteStdout(text);
  return 0;
}

int RunDecode(const Options &options) {
  PrepareInterrupts(options);
  const std::string input = ReadWhole(options);
  auto host = LoadHost(options);
  std::string bytes;
  if (options.progress != ProgressMode::Off) {
    bytes = RunThroughInstance(*host, options, "DecodeBase64", {Value::Bytes(input)});
  } else {
    const char *function = options.url ? "DecodeBase64URLQVZ" : "DecodeBase64QVZ";
    bytes = BytesOf(CallGlobal(*host, options, function, {Value::Bytes(input)}).result);
  }
  WriteStdout(bytes);
  return 0;
}

}  // namespace qvzhost
