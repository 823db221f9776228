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
  if (text.size() > expected || text.size() < shortest) FailIncompletePiece(text.size(), expected);
}

// Break strings made of characters that decoders skip give text that decodes back to the
// input; any alphabet character or "=" in one is read as data, or ends the data.
void WarnOfBreakString(const Options &options) {
  const std::string &breakString = options.breakString.value_or("");
  for (unsigned char c : breakString) {
    if (c == '=' || IsAlphabet(c, options.url)) {
      Note("warning: the break string holds " + Quoted(std::string(1, static_cast<char>(c))) +
           ", which decoders read as Base64; the text does not decode back to the input");
      return;
    }
  }
}

// What the decoder passed over without a word: characters outside the alphabet other than
// white space, and bytes after the end of the text (after the "=" that ends it and the
// padding and white space after that).
struct Skipped {
  uint64_t characters = 0;
  bool urlSafe = false;  // "-" or "_" among them: URL-safe text decoded without --url
  uint64_t afterEnd = 0;
  bool ended = false;          // the "=" that ends the data has been read
  bool afterEndFound = false;  // a byte other than "=" and white space came after it
};

// "=" before the end stands in the first or second place of a group, and counts too.
// `alphabet`: the alphabet characters in text[0, length).
void CountSkipped(Skipped &skipped, const unsigned char *text, size_t length, uint64_t alphabet,
                  bool url) {
  const ForeignCount count = CountForeign(text, length, alphabet, url);
  skipped.characters += count.foreign;
  skipped.urlSafe |= count.urlSymbols > 0;
}

void CountAfterEnd(Skipped &skipped, const unsigned char *text, size_t length) {
  size_t i = 0;
  if (!skipped.afterEndFound) {
    while (i < length && (text[i] == '=' || IsWhiteSpace(text[i]))) ++i;
    if (i == length) return;
    skipped.afterEndFound = true;
  }
  skipped.afterEnd += length - i;
}

std::string Count(uint64_t n, const char *what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

void FailStrict(const Options &options, const Skipped &skipped) {
  if (!options.strict) return;
  if (skipped.characters > 0) {
    Fail("invalid input: " + Count(skipped.characters, "character") +
         " outside the Base64 alphabet" + (skipped.urlSafe ? " (URL-safe text needs --url)" : ""));
  }
  if (skipped.afterEndFound) Fail("invalid input: data after the end of the Base64 text");
}

void WarnOfSkipped(const Skipped &skipped) {
  if (skipped.characters > 0) {
    Note("warning: skipped " + Count(skipped.characters, "character") +
         " outside the Base64 alphabet" + (skipped.urlSafe ? " (URL-safe text needs --url)" : "") +
         "; --strict fails instead");
  }
  if (skipped.afterEnd > 0) {
    Note("warning: ignored " + Count(skipped.afterEnd, "byte") +
         " after the end of the Base64 text; --strict fails instead");
  }
}

// On a terminal, text gets a line end after it, so that the prompt starts on a line of its
// own; files and pipes get the function's exact bytes.
void EndTextOnTerminal(ProgressBar &bar, const Output &output, uint64_t written, char last) {
  if (output.toStdout() && written > 0 && last != '\n' && output.IsTerminal())
    WriteStdoutBeside(bar, "\n");
}

}  // namespace

int RunEncode(const Options &options) {
  InputFile input(InputPath(options));
  Output output = CodecOutput(options.outputPath, options.force);
  WarnOfBreakString(options);
  ProgressBar bar(options.progress, "encode", input.size());
  PieceCaller caller(options, bar);
  const int64_t breakposition = options.wrap.value_or(0);
  const std::string breakString = options.breakString.value_or("");
  const EncodeLayout layout = LayoutOf(breakposition, breakString.size());
  PieceSizes sizes(kEncodePieceBytes);
  // One byte beyond the piece tells whether it is the last.
  std::vector<unsigned char> buffer(std::max<uint64_t>(sizes.largest(), 3) + 1);
  size_t held = 0;
  uint64_t lineGroups = 0, done = 0, written = 0;
  char last = '\n';
  for (;;) {
    EncodePiece plan =
        PlanEncodePiece(layout, breakposition, lineGroups, sizes.Next() / 3, kPieceTextMax);
    size_t wanted = static_cast<size_t>(plan.groups * 3);
    // Once a group and a byte beyond it have come, what has come is coded when more would
    // take waiting; the byte beyond keeps the input's end in the last piece.
    held = input.Fill(buffer.data(), held, wanted + 1, 4);
    const bool lastPiece = held <= wanted && input.ended();
    if (!lastPiece && held <= wanted) {
      plan = PlanEncodePiece(layout, breakposition, lineGroups, (held - 1) / 3, kPieceTextMax);
      wanted = static_cast<size_t>(plan.groups * 3);
    }
    const size_t length = lastPiece ? held : wanted;
    if (length == 0) break;
    caller.At(done, length);
    std::string text = caller.Encode(buffer.data(), length, plan.breakposition);
    const uint64_t expected = EncodedLength(length, plan.breakposition, breakString.size());
    if (options.url && !lastPiece) RestoreDroppedPadding(text, expected, breakString);
    CheckEncodedPiece(options, text, expected, lastPiece);
    output.Write(bar, text);
    written += text.size();
    if (!text.empty()) last = text.back();
    done += length;
    bar.Update(done);
    lineGroups = LineGroupsAfter(layout, lineGroups, plan.groups);
    std::copy(buffer.begin() + length, buffer.begin() + held, buffer.begin());
    held -= length;
    if (lastPiece) break;
  }
  EndTextOnTerminal(bar, output, written, last);
  WarnIfSizeChanged(input, done + held, true);
  output.Finish();
  bar.Complete(done);
  return 0;
}

int RunDecode(const Options &options) {
  InputFile input(InputPath(options));
  Output output = CodecOutput(options.outputPath, options.force);
  ProgressBar bar(options.progress, "decode", input.size());
  PieceCaller caller(options, bar);
  PieceSizes sizes(kDecodePieceBytes);
  std::vector<unsigned char> buffer(std::max<uint64_t>(sizes.largest(), 4));
  size_t held = 0;  // the alphabet characters of a group left open by the last piece
  uint64_t done = 0;
  Skipped skipped;
  while (!skipped.ended) {
    const size_t capacity =
        std::min<size_t>(buffer.size(), std::max<size_t>(held + 1, sizes.Next()));
    // What has come is decoded when more would take waiting.
    const size_t filled = input.Fill(buffer.data(), held, capacity, held + 1);
    const uint64_t start = done >= held ? done - held : 0;
    done += filled - held;
    const DecodeCut cut = FindDecodeCut(buffer.data(), filled, options.url);
    // At the end of the input the open group is decoded too, as one call would.
    const bool last = input.ended();
    const size_t end = last && !cut.stop ? filled : cut.end;
    // The held characters, all of the alphabet, were counted with the piece they came in;
    // the cut finder counted the alphabet characters of the rest.
    const uint64_t newAlphabet = cut.alphabet + cut.open - held;
    CountSkipped(skipped, buffer.data() + held, (cut.stop ? cut.end - 1 : filled) - held,
                 newAlphabet, options.url);
    if (cut.stop) {
      skipped.ended = true;
      CountAfterEnd(skipped, buffer.data() + cut.end, filled - cut.end);
    }
    FailStrict(options, skipped);
    if (end > 0) {
      caller.At(start, end);
      const std::string bytes = caller.Decode(buffer.data(), end);
      CheckDecodedPiece(bytes, DecodedLength(cut.alphabet + (last && !cut.stop ? cut.open : 0)));
      output.Write(bar, bytes);
      bar.Update(start + end);
    }
    if (last) break;
    if (!cut.stop) held = KeepOpenGroup(buffer.data(), cut.end, filled, options.url);
  }
  // Nothing after the "=" that ends the data is decoded; the rest is read only to count it.
  while (skipped.ended && !input.ended()) {
    const size_t filled = input.Fill(buffer.data(), 0, buffer.size());
    done += filled;
    CountAfterEnd(skipped, buffer.data(), filled);
    FailStrict(options, skipped);
    bar.Update(done);
  }
  WarnIfSizeChanged(input, done, true);
  WarnOfSkipped(skipped);
  output.Finish();
  bar.Complete(done);
  return 0;
}

}  // namespace qvzhost
