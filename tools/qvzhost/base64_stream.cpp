// encode and decode: Base64 or URL-safe Base64 read, coded and written in pieces, each piece
// coded by one call of the registered global function (or, for --progress, of a Base64QVZ
// instance's method), cut so that the output is byte for byte that of one call on the whole
// input (piece_rules.h says how).
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/qvzhost/class_run.h"
#include "tools/qvzhost/interrupt.h"
#include "tools/qvzhost/io.h"
#include "tools/qvzhost/piece_rules.h"
#include "tools/qvzhost/piece_sizes.h"
#include "tools/qvzhost/progress_bar.h"
#include "tools/qvzhost/qvzhost.h"
#include "tools/qvzhost/session.h"

namespace qvzhost {
namespace {

using simhost::Value;

// About a megabyte of input and a few of text per call: the pieces stay in the processor's
// caches, and the calls are few enough that the host's work per call does not count.
constexpr uint64_t kEncodePieceBytes = 3 << 18;  // 768 KiB, a multiple of 3
constexpr uint64_t kPieceTextMax = uint64_t{4} << 20;
constexpr uint64_t kDecodePieceBytes = uint64_t{1} << 20;

std::string InputPath(const Options &options) {
  return options.operands.empty() ? std::string() : options.operands[0];
}

// Codes pieces through the registered functions, or through one Base64QVZ instance for
// --progress, whose Working events move the bar within the piece.
class PieceCaller {
 public:
  PieceCaller(const Options &options, ProgressBar &bar) : options_(options), bar_(bar) {
    host_ = LoadHost(options);
    // The class has no URL-safe methods: a URL-safe bar moves with the pieces alone.
    if (options.progress != ProgressMode::Off && !options.url) {
      instance_ = std::make_unique<InstanceRun>(*host_, options, [this](double fraction) {
        bar_.Update(pieceStart_ + static_cast<uint64_t>(fraction * pieceLength_));
      });
    }
  }

  // Marks where the next piece starts in the input, for the bar.
  void At(uint64_t start, uint64_t length) {
    pieceStart_ = start;
    pieceLength_ = static_cast<double>(length);
  }

  std::string Encode(const unsigned char *bytes, size_t length, int64_t breakposition) {
    std::vector<Value> args = {Piece(bytes, length), Value::Int(breakposition),
                               Value::Bytes(options_.breakString.value_or(""))};
    if (instance_) return BytesOf(instance_->Call("EncodeBase64", std::move(args)).result);
    const char *function = options_.url ? "EncodeBase64URLQVZ" : "EncodeBase64QVZ";
    return BytesOf(CallGlobal(*host_, options_, function, std::move(args)).result);
  }

  std::string Decode(const unsigned char *text, size_t length) {
    std::vector<Value> args = {Piece(text, length)};
    if (instance_) return BytesOf(instance_->Call("DecodeBase64", std::move(args)).result);
    const char *function = options_.url ? "DecodeBase64URLQVZ" : "DecodeBase64QVZ";
    return BytesOf(CallGlobal(*host_, options_, function, std::move(args)).result);
  }

 private:
  static Value Piece(const unsigned char *bytes, size_t length) {
    return Value::Bytes(std::string(reinterpret_cast<const char *>(bytes), length));
  }

  const Options &options_;
  ProgressBar &bar_;
  std::unique_ptr<simhost::Host> host_;
  std::unique_ptr<InstanceRun> instance_;
  uint64_t pieceStart_ = 0;
  double pieceLength_ = 0;
};

// The URL-safe encoder drops one or two "=" from the end of its text. Inside the input that
// can only be a break string's own "=" at the end of a piece of whole lines: they go back.
void RestoreDroppedPadding(std::string &text, uint64_t expected, const std::string &breakString) {
  const uint64_t dropped = expected > text.size() ? expected - text.size() : 0;
  if (dropped == 0 || dropped > 2 || breakString.size() < dropped ||
      breakString.find_first_not_of('=', breakString.size() - dropped) != std::string::npos) {
    return;
  }
  text.append(dropped, '=');
}

void CheckEncodedPiece(const Options &options, const std::string &text, uint64_t expected,
                       bool last) {
  // Only the URL-safe encoder's last piece may come out shorter: it drops its padding.
  const uint64_t shortest = options.url && last && expected >= 2 ? expected - 2 : expected;
  if (text.size() > expected || text.size() < shortest) {
    Fail("the plug-in gave " + std::to_string(text.size()) + " bytes where " +
         std::to_string(expected) + " were due (out of memory?); the output is incomplete");
  }
}

void CheckDecodedPiece(const std::string &bytes, uint64_t expected) {
  if (bytes.size() != expected) {
    Fail("the plug-in gave " + std::to_string(bytes.size()) + " bytes where " +
         std::to_string(expected) + " were due (out of memory?); the output is incomplete");
  }
}

}  // namespace

int RunEncode(const Options &options) {
  InputFile input(InputPath(options));
  ProgressBar bar(options.progress, "encode", input.size());
  PieceCaller caller(options, bar);
  const int64_t breakposition = options.wrap.value_or(0);
  const std::string breakString = options.breakString.value_or("");
  const EncodeLayout layout = LayoutOf(breakposition, breakString.size());
  PieceSizes sizes(kEncodePieceBytes);
  // One byte beyond the piece tells whether it is the last.
  std::vector<unsigned char> buffer(std::max<uint64_t>(sizes.largest(), 3) + 1);
  size_t held = 0;
  uint64_t lineGroups = 0, done = 0;
  for (;;) {
    const EncodePiece plan =
        PlanEncodePiece(layout, breakposition, lineGroups, sizes.Next() / 3, kPieceTextMax);
    const size_t wanted = static_cast<size_t>(plan.groups * 3);
    held = input.Fill(buffer.data(), held, wanted + 1);
    const bool last = held <= wanted;
    const size_t length = last ? held : wanted;
    if (length == 0) break;
    caller.At(done, length);
    std::string text = caller.Encode(buffer.data(), length, plan.breakposition);
    const uint64_t expected = EncodedLength(length, plan.breakposition, breakString.size());
    if (options.url && !last) RestoreDroppedPadding(text, expected, breakString);
    CheckEncodedPiece(options, text, expected, last);
    WriteStdout(text);
    done += length;
    bar.Update(done);
    lineGroups = LineGroupsAfter(layout, lineGroups, plan.groups);
    std::copy(buffer.begin() + length, buffer.begin() + held, buffer.begin());
    held -= length;
    if (last) break;
  }
  bar.Complete(done);
  return 0;
}

int RunDecode(const Options &options) {
  InputFile input(InputPath(options));
  ProgressBar bar(options.progress, "decode", input.size());
  PieceCaller caller(options, bar);
  PieceSizes sizes(kDecodePieceBytes);
  std::vector<unsigned char> buffer(std::max<uint64_t>(sizes.largest(), 4));
  size_t held = 0;  // the alphabet characters of a group left open by the last piece
  uint64_t done = 0;
  for (;;) {
    const size_t capacity =
        std::min<size_t>(buffer.size(), std::max<size_t>(held + 1, sizes.Next()));
    const size_t filled = input.Fill(buffer.data(), held, capacity);
    const uint64_t start = done >= held ? done - held : 0;
    done += filled - held;
    const DecodeCut cut = FindDecodeCut(buffer.data(), filled, options.url);
    // At the end of the input the open group is decoded too, as one call would.
    const bool last = input.ended();
    const size_t end = last && !cut.stop ? filled : cut.end;
    if (end > 0) {
      caller.At(start, end);
      const std::string bytes = caller.Decode(buffer.data(), end);
      CheckDecodedPiece(bytes, DecodedLength(cut.alphabet + (last && !cut.stop ? cut.open : 0)));
      WriteStdout(bytes);
      bar.Update(start + end);
    }
    if (last || cut.stop) break;  // nothing after that "=" is decoded
    held = KeepOpenGroup(buffer.data(), cut.end, filled, options.url);
  }
  bar.Complete(done);
  return 0;
}

}  // namespace qvzhost
