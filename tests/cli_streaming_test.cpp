// qvzhost streams: each piece is coded by its own call of the registered function. With the
// pieces made tiny (QVZHOST_TEST_PIECE_BYTES=N takes 1, 2, ... N bytes in turn), every kind
// of boundary is crossed, and the output must still be byte for byte that of one call on the
// whole input, made here through the simulated host.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cli_support.h"
#include "simhost/simhost.h"
#include "tests/file_support.h"

namespace {

using cli_support::Outcome;
using cli_support::RunQvzhost;
using simhost::Value;

Outcome RunInPieces(std::vector<std::string> args, const std::string &input, int pieceLimit) {
  cli_support::Run run;
  run.args = std::move(args);
  run.input = input;
  run.environment = {"QVZHOST_TEST_PIECE_BYTES=" + std::to_string(pieceLimit)};
  return RunQvzhost(run);
}

std::string RandomBytes(std::mt19937 &random, size_t size) {
  std::string bytes(size, '\0');
  for (char &c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Base64-like text with every kind of character a decoder meets: the alphabet (both of
// them), "=" in any place of a group, every kind of line end, spaces, other junk.
std::string RandomText(std::mt19937 &random, size_t size, int padPerMille) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/-_";
  static const std::vector<std::string> kJunk = {"\r\n", "\n",       "\r",   " ", "\t",
                                                 "@",    "\xC3\xA9", "\x80", ".", "\n\n"};
  std::string text;
  while (text.size() < size) {
    const int roll = static_cast<int>(random() % 1000);
    if (roll < padPerMille) {
      text += '=';
    } else if (roll < 850) {
      text += kAlphabet[random() % kAlphabet.size()];
    } else {
      text += kJunk[random() % kJunk.size()];
    }
  }
  return text;
}

struct EncodeLayout {
  int64_t wrap;
  std::string breakString;  // as the command line writes it
  std::string breakBytes;
};

TEST(CliStreaming, EncodedPiecesEqualOneCall) {
  const EncodeLayout layouts[] = {
      {0, "", ""},         {76, "\\r\\n", "\r\n"}, {4, "\\n", "\n"},    {5, "=", "="},
      {8, "x==", "x=="},   {1, "+/", "+/"},        {13, " \\t", " \t"}, {64, "==", "=="},
      {2000, "\\n", "\n"},  // lines longer than the tiny pieces: coded in parts of a line
  };
  struct Size {
    size_t bytes;
    int pieceLimit;
  };
  const Size sizes[] = {{0, 3}, {2, 5}, {58, 1}, {1001, 8}, {4003, 61}, {6000, 700}};
  std::mt19937 random(11);
  simhost::Host host;
  for (const bool url : {false, true}) {
    for (const EncodeLayout &layout : layouts) {
      for (const Size &size : sizes) {
        SCOPED_TRACE(std::string(url ? "url " : "") + "wrap " + std::to_string(layout.wrap) +
                     " break '" + layout.breakString + "' bytes " + std::to_string(size.bytes) +
                     " pieces up to " + std::to_string(size.pieceLimit));
        const std::string data = RandomBytes(random, size.bytes);
        const std::string whole = host.Call(url ? "EncodeBase64URLQVZ" : "EncodeBase64QVZ",
                                            {Value::Bytes(data), Value::Int(layout.wrap),
                                             Value::Bytes(layout.breakBytes)})
                                      .result.bytes;
        std::vector<std::string> args = {"encode"};
        if (url) args.push_back("--url");
        if (layout.wrap > 0) {
          args.insert(args.end(), {"--wrap", std::to_string(layout.wrap), "--break-string",
                                   layout.breakString});
        }
        const Outcome streamed = RunInPieces(args, data, size.pieceLimit);
        ASSERT_EQ(streamed.exitCode, 0) << streamed.err;
        EXPECT_TRUE(streamed.out == whole) << streamed.out << "\n" << whole;
      }
    }
  }
}

TEST(CliStreaming, DecodedPiecesEqualOneCall) {
  std::mt19937 random(12);
  simhost::Host host;
  std::vector<std::string> texts = {
      "",
      "Q",
      "QQ",
      "QUI",
      "QUJD",
      "QUI\r\n=QUJD",
      "QQ==QUJD",
      "=QUJD",
      "Q=UJD",
      "QU=JD",
      "QUJ=D",
      // An open group followed by more junk than any piece holds.
      "QU" + std::string(3000, '\n') + "JD" + std::string(500, ' ') + "=Rk",
      "Q" + std::string(2000, '=') + "UJD",
  };
  for (int padPerMille : {0, 2, 30}) {
    for (size_t size : {100, 3000}) texts.push_back(RandomText(random, size, padPerMille));
  }
  // Real encodings with line ends, where the first "=" is the padding at the very end.
  const std::string data = RandomBytes(random, 2000);
  texts.push_back(
      host.Call("EncodeBase64QVZ", {Value::Bytes(data), Value::Int(76), Value::Bytes("\r\n")})
          .result.bytes);
  texts.push_back(
      host.Call("EncodeBase64URLQVZ", {Value::Bytes(data), Value::Int(4), Value::Bytes("\n")})
          .result.bytes);
  for (const bool url : {false, true}) {
    for (size_t t = 0; t < texts.size(); ++t) {
      const std::string whole =
          host.Call(url ? "DecodeBase64URLQVZ" : "DecodeBase64QVZ", {Value::Bytes(texts[t])})
              .result.bytes;
      std::vector<std::string> args = {"decode"};
      if (url) args.push_back("--url");
      // The warnings count what was skipped and ignored: the same however the text is cut.
      const std::string warnings = RunQvzhost(args, texts[t]).err;
      for (int pieceLimit : {4, 9, 300}) {
        SCOPED_TRACE(std::string(url ? "url " : "") + "text " + std::to_string(t) +
                     " pieces up to " + std::to_string(pieceLimit));
        const Outcome streamed = RunInPieces(args, texts[t], pieceLimit);
        ASSERT_EQ(streamed.exitCode, 0) << streamed.err;
        EXPECT_TRUE(streamed.out == whole);
        EXPECT_EQ(streamed.err, warnings);
      }
    }
  }
}

// --progress codes the pieces through a Base64QVZ instance's methods.
TEST(CliStreaming, ClassMethodPiecesEqualOneCall) {
  std::mt19937 random(13);
  simhost::Host host;
  const std::string data = RandomBytes(random, 30000);
  const std::string wrapped =
      host.Call("EncodeBase64QVZ", {Value::Bytes(data), Value::Int(76), Value::Bytes("\r\n")})
          .result.bytes;
  const Outcome encoded = RunInPieces({"encode", "--progress", "--wrap", "76"}, data, 5000);
  ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
  EXPECT_TRUE(encoded.out == wrapped);
  const std::string text = RandomText(random, 30000, 1);
  const Outcome decoded = RunInPieces({"decode", "--yield"}, text, 4099);
  ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
  EXPECT_TRUE(decoded.out == host.Call("DecodeBase64QVZ", {Value::Bytes(text)}).result.bytes);
}

// uuencode keeps the begin line of the first piece's text and the closing lines of the last.
TEST(CliStreaming, UuencodedPiecesEqualOneCall) {
  std::mt19937 random(14);
  simhost::Host host;
  for (size_t size : {0, 1, 44, 45, 46, 90, 1000}) {
    const std::string data = RandomBytes(random, size);
    const std::string whole =
        host.Call("uuEncodeQVZ", {Value::Bytes(data), Value::Str("f.bin"), Value::Int(0640)})
            .result.bytes;
    for (int pieceLimit : {1, 46, 200}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, pieces up to " + std::to_string(pieceLimit));
      const Outcome streamed =
          RunInPieces({"uuencode", "--mode", "640", "-", "f.bin"}, data, pieceLimit);
      ASSERT_EQ(streamed.exitCode, 0) << streamed.err;
      EXPECT_EQ(streamed.out, whole);
    }
  }
}

// Lines as a uudecoder meets them in the wild: data lines of any count and length (longer
// than the decoder's 511-byte line too), every kind and run of line ends, junk, and begin
// and zero lines where they are not expected.
std::string RandomUuLines(std::mt19937 &random, int lines) {
  static const std::vector<std::string> kLineEnds = {"\n", "\r\n", "\r", "\n\n\r\n", "\r\r"};
  std::string text;
  for (int i = 0; i < lines; ++i) {
    const int roll = static_cast<int>(random() % 100);
    if (roll < 3) {
      text += "begin 600 inner";
    } else if (roll < 5) {
      text += (random() % 2) ? "`" : " ";
    } else {
      const size_t length = roll < 10 ? 400 + random() % 900 : random() % 70;
      for (size_t c = 0; c < length; ++c) text += static_cast<char>(32 + random() % 64);
    }
    text += kLineEnds[random() % kLineEnds.size()];
  }
  return text;
}

// uudecode cuts its text only where the decoder starts a line, hands each later piece over
// behind a begin line of its own, and stops after the zero line: the bytes, and whether the
// run succeeds, are those of one call on the whole text.
TEST(CliStreaming, UudecodedPiecesEqualOneCall) {
  std::mt19937 random(15);
  simhost::Host host;
  auto encoded = [&](size_t size, const char *name) {
    return host
        .Call("uuEncodeQVZ",
              {Value::Bytes(RandomBytes(random, size)), Value::Str(name), Value::Int(0644)})
        .result.bytes;
  };
  auto crlf = [](std::string text) {
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
      text.insert(at, "\r");
    }
    return text;
  };
  std::vector<std::string> texts = {
      "",
      "\n\n\n",
      "no begin line\n",
      "begin 644 a.txt\n#86)C\n",           // breaks off
      "begin 644 \n#86)C\n`\nend\n",        // names no file
      "begin 0 zero\n`\nend\n",             // nothing to decode
      "begin 644 a\n#86)C\n\xA0\n#86)C\n",  // another zero count character
      "begin 644 a\r\n\r\n\n\r#86)C" + std::string(900, '\n') + " \r\nend",
      std::string(511, 'x') + "begin 644 cut.txt\n#86)C\n`\n",  // a begin line at 511 bytes
      "begin 644 " + std::string(600, 'n') + "\n#86)C\n`\n",    // a begin line past 511 bytes
      "begin 644 long\n" + std::string(1, 'M') + std::string(1500, 'A') + "\n`\n",
      encoded(0, "empty"),
      encoded(1000, "f.bin"),
      "From: mail\r\nSubject: x\r\n\r\n" + crlf(encoded(3000, "g.bin")) + "trailing junk",
  };
  for (int t = 0; t < 6; ++t) {
    texts.push_back(RandomUuLines(random, 10) + "begin 644 r\n" + RandomUuLines(random, 60));
  }
  for (size_t t = 0; t < texts.size(); ++t) {
    const simhost::CallResult whole =
        host.Call("uuDecodeQVZ", {Value::Bytes(texts[t]), Value::Nil(), Value::Int(0)});
    const bool found = !whole.result.bytes.empty() || !whole.byref[0].IsNil();
    for (int pieceLimit : {3, 700}) {
      SCOPED_TRACE("text " + std::to_string(t) + " pieces up to " + std::to_string(pieceLimit));
      const Outcome streamed = RunInPieces({"uudecode", "-o", "-"}, texts[t], pieceLimit);
      ASSERT_EQ(streamed.exitCode, found ? 0 : 1) << streamed.err;
      if (found) {
        EXPECT_TRUE(streamed.out == whole.result.bytes);
      }
    }
  }
}

// A begin-base64 text streams too: the Base64 lines between the begin line and "====" go
// through DecodeBase64QVZ piece by piece, a group that a cut leaves open carried on, and give
// the bytes of one call on those lines. Without its "====" line the text breaks off.
TEST(CliStreaming, Base64LinesInPiecesEqualOneCall) {
  std::mt19937 random(17);
  simhost::Host host;
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::vector<std::string> fillers = {"\n", "\r\n", " ", "*", "\n\n", "="};
  std::vector<std::string> bodies = {"", "YWJj\n", "YW\r\nJj\r\n", "YQ==\nYg==\n", "YWJjZA\n"};
  for (int t = 0; t < 6; ++t) {
    std::string body;
    const size_t length = random() % 3000;
    for (size_t i = 0; i < length; ++i) {
      body += random() % 40 == 0 ? fillers[random() % fillers.size()]
                                 : std::string(1, alphabet[random() % 64]);
    }
    bodies.push_back(body + "\n");
  }
  for (size_t b = 0; b < bodies.size(); ++b) {
    const std::string whole =
        host.Call("DecodeBase64QVZ", {simhost::Value::Bytes(bodies[b])}).result.bytes;
    const std::string text = "junk\nbegin-base64 600 x\n" + bodies[b] + "====\nafter\n";
    for (int pieceLimit : {3, 700}) {
      SCOPED_TRACE("body " + std::to_string(b) + " pieces up to " + std::to_string(pieceLimit));
      const Outcome streamed = RunInPieces({"uudecode", "-o", "-"}, text, pieceLimit);
      ASSERT_EQ(streamed.exitCode, 0) << streamed.err;
      EXPECT_TRUE(streamed.out == whole);
      const Outcome brokenOff =
          RunInPieces({"uudecode", "-o", "-"}, "begin-base64 600 x\n" + bodies[b], pieceLimit);
      EXPECT_EQ(brokenOff.exitCode, 1);
      EXPECT_NE(brokenOff.err.find("breaks off before its last line"), std::string::npos);
    }
  }
}

// A file is written piece by piece, and replaced only when the text's zero line has come.
TEST(CliStreaming, UudecodedFileComesWholeOrNotAtAll) {
  std::mt19937 random(16);
  simhost::Host host;
  const std::string data = RandomBytes(random, 5000);
  const std::string text =
      host.Call("uuEncodeQVZ", {Value::Bytes(data), Value::Str("d.bin"), Value::Int(0600)})
          .result.bytes;
  const cli_support::TempFolder folder;
  const std::string path = folder / "d.bin";
  const Outcome written = RunInPieces({"uudecode", "-o", path}, text, 300);
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_TRUE(file_support::ReadFile(path) == data);

  const std::string brokenOff = text.substr(0, text.size() / 2);
  const Outcome replacing = RunInPieces({"uudecode", "--force", "-o", path}, brokenOff, 300);
  EXPECT_EQ(replacing.exitCode, 1);
  EXPECT_TRUE(file_support::ReadFile(path) == data);
  const Outcome creating = RunInPieces({"uudecode", "-o", path + ".new"}, brokenOff, 300);
  EXPECT_EQ(creating.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
  // Nothing is left beside the file either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
