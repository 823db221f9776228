// Base64 codecs that Debian packages, on the same inputs as the kernels: OpenSSL's EVP
// functions and libb64, each only when the build found it. Neither writes lines of 76 with
// CR LF: OpenSSL's line encoder writes 64 + LF and libb64's 72 + LF, measured in the wrapped
// row all the same. Each checks its output once before it is timed.
#include <string.h>

#include <string>

#include "bench/bench_data.h"
#include "bench/cases.h"
#include "bench/catalog.h"
#include "bench/registrations.h"
#include "codecs/base64_kernels.h"

#if QVZ_BENCH_OPENSSL
#include <openssl/evp.h>
#endif
#if QVZ_BENCH_LIBB64
extern "C" {
#include <b64/cdecode.h>
#include <b64/cencode.h>
}
#endif

namespace bench {

namespace {

// Codes `in` into `out` and returns the bytes written, or -1 on failure.
using PeerCoder = int64_t (*)(const Buffer &in, Buffer *out);

struct PeerCase {
  const char *peer;
  const char *operation;  // "encode" or "decode"
  const TextLayout *layout;
  PeerCoder coder;
};

// The output must be the expected bytes, or start with them (decoders that write the zeros of
// the padding too).
bool Matches(const Buffer &out, int64_t written, const std::string &expected) {
  return written >= static_cast<int64_t>(expected.size()) &&
         memcmp(out.data(), expected.data(), expected.size()) == 0;
}

// An encoder's text is right when the reference decoder, which skips any line ends, gives
// the bytes back.
bool DecodesTo(const Buffer &text, int64_t written, const std::string &expected) {
  std::string bytes(static_cast<size_t>(written) + 20, '\0');
  Base64DecodeCursor cursor;
  decode64_until_reference(text.data(), reinterpret_cast<unsigned char *>(bytes.data()), written,
                           written, &cursor);
  return bytes.substr(0, static_cast<size_t>(cursor.written)) == expected;
}

void RegisterPeer(const PeerCase &c, int64_t size) {
  const std::string name = std::string("peer/") + c.peer + "/" + c.operation + "/" + c.layout->key +
                           "/" + std::to_string(size);
  const Placement placement{"Kernels and peers", RowLabel(*c.layout, SizeLabel(size)), c.peer, size,
                            ""};
  const bool encoding = strcmp(c.operation, "encode") == 0;
  Register(name, placement, [c, size, encoding](benchmark::State &state) {
    const int64_t lineEndLength = static_cast<int64_t>(strlen(c.layout->lineEnd));
    const std::string bytes =
        encoding ? RandomBytes(size) : PayloadForText(size, c.layout->lineLength, lineEndLength);
    const std::string text = Base64Text(bytes, c.layout->lineLength, c.layout->lineEnd);
    const Buffer in(encoding ? bytes : text, kInputOffset);
    // Room for any peer's line ends and terminator.
    Buffer out(2 * in.size() + 64, kOutputOffset);
    const int64_t written = c.coder(in, &out);
    const bool right =
        encoding ? written > 0 && DecodesTo(out, written, bytes) : Matches(out, written, bytes);
    if (!right) {
      state.SkipWithError("the peer failed or its output differs");
      return;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(c.coder(in, &out));
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * in.size());
  });
}

#if QVZ_BENCH_OPENSSL
int64_t OpenSslEncodeBlock(const Buffer &in, Buffer *out) {
  return EVP_EncodeBlock(out->data(), in.data(), static_cast<int>(in.size()));
}

int64_t OpenSslDecodeBlock(const Buffer &in, Buffer *out) {
  return EVP_DecodeBlock(out->data(), in.data(), static_cast<int>(in.size()));
}

int64_t OpenSslEncodeLines(const Buffer &in, Buffer *out) {
  EVP_ENCODE_CTX *context = EVP_ENCODE_CTX_new();
  if (!context) return -1;
  EVP_EncodeInit(context);
  int written = 0, last = 0;
  const int ok =
      EVP_EncodeUpdate(context, out->data(), &written, in.data(), static_cast<int>(in.size()));
  EVP_EncodeFinal(context, out->data() + written, &last);
  EVP_ENCODE_CTX_free(context);
  return ok == 1 ? written + last : -1;
}

int64_t OpenSslDecodeLines(const Buffer &in, Buffer *out) {
  EVP_ENCODE_CTX *context = EVP_ENCODE_CTX_new();
  if (!context) return -1;
  EVP_DecodeInit(context);
  int written = 0, last = 0;
  const int ok =
      EVP_DecodeUpdate(context, out->data(), &written, in.data(), static_cast<int>(in.size()));
  const int final = EVP_DecodeFinal(context, out->data() + written, &last);
  EVP_ENCODE_CTX_free(context);
  return ok >= 0 && final == 1 ? written + last : -1;
}
#endif

#if QVZ_BENCH_LIBB64
int64_t Libb64Encode(const Buffer &in, Buffer *out) {
  base64_encodestate state;
  base64_init_encodestate(&state);
  char *text = reinterpret_cast<char *>(out->data());
  const int written = base64_encode_block(reinterpret_cast<const char *>(in.data()),
                                          static_cast<int>(in.size()), text, &state);
  return written + base64_encode_blockend(text + written, &state);
}

int64_t Libb64Decode(const Buffer &in, Buffer *out) {
  base64_decodestate state;
  base64_init_decodestate(&state);
  return base64_decode_block(reinterpret_cast<const char *>(in.data()), static_cast<int>(in.size()),
                             reinterpret_cast<char *>(out->data()), &state);
}
#endif

std::vector<PeerCase> PeerCases() {
  [[maybe_unused]] const auto &enc = EncodeLayouts();
  [[maybe_unused]] const auto &dec = DecodeLayouts();
  std::vector<PeerCase> cases;
#if QVZ_BENCH_OPENSSL
  cases.push_back({"OpenSSL", "encode", &enc[0], OpenSslEncodeBlock});
  cases.push_back({"OpenSSL", "encode", &enc[1], OpenSslEncodeLines});
  cases.push_back({"OpenSSL", "decode", &dec[0], OpenSslDecodeBlock});
  cases.push_back({"OpenSSL", "decode", &dec[1], OpenSslDecodeLines});
  cases.push_back({"OpenSSL", "decode", &dec[2], OpenSslDecodeLines});
#endif
#if QVZ_BENCH_LIBB64
  cases.push_back({"libb64", "encode", &enc[1], Libb64Encode});
  for (const TextLayout &layout : dec) cases.push_back({"libb64", "decode", &layout, Libb64Decode});
#endif
  return cases;
}

}  // namespace

void RegisterPeers() {
  for (const PeerCase &c : PeerCases()) {
    for (const int64_t size : Sizes()) RegisterPeer(c, size);
  }
}

}  // namespace bench
