// Every kernel keeps to its buffers where no sanitizer watches (release builds, NEON under
// qemu, Windows): the input is placed to end where an inaccessible page begins, or to begin
// where one ends, and so are the break string and the output, sized as the callers size it. A read
// or write past either end faults at once. The output of a decoder is sized to its bound, the
// most the whole text decodes to: it may write anything between its count and that bound, but
// nothing at or past it. The results are also checked against the reference.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "codecs/base64_block.h"
#include "codecs/base64_kernels.h"
#include "tests/kernels/kernel_support.h"

namespace {

using Bytes = std::string;
using kernel_support::KernelName;
using kernel_support::RandomBytes;

// Usable pages between two inaccessible ones; owns the mapping.
class GuardedPages {
 public:
  // Maps the usable pages with one page on each side, then takes all access away from those two.
  // If any step fails nothing stays mapped and base_ is null, which ok() reports; a half-guarded
  // region is never handed out.
  explicit GuardedPages(size_t usable) {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
#else
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    // Protection works on whole pages, so the size is rounded up. With pages of 4096 bytes, 1
    // becomes (1 + 4095) / 4096 * 4096 = 4096 usable bytes and 12288 in total; 65536 stays as it
    // is.
    usable_ = (usable + page_ - 1) / page_ * page_;
    total_ = usable_ + 2 * page_;
#if defined(_WIN32)
    void *base = VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old = 0;
    // VirtualProtect fails without a place to store the old protection, so `old` is passed though
    // its value is not needed.
    if (base && (!VirtualProtect(base, page_, PAGE_NOACCESS, &old) ||
                 !VirtualProtect(static_cast<char *>(base) + page_ + usable_, page_, PAGE_NOACCESS,
                                 &old))) {
      // MEM_RELEASE takes a size of 0 and frees the whole reservation.
      VirtualFree(base, 0, MEM_RELEASE);
      base = nullptr;
    }
#else
    void *base = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, which is not null; turning it into null gives ok() and
    // the destructor one value to test on both platforms.
    if (base == MAP_FAILED) base = nullptr;
    if (base && (mprotect(base, page_, PROT_NONE) != 0 ||
                 mprotect(static_cast<char *>(base) + page_ + usable_, page_, PROT_NONE) != 0)) {
      munmap(base, total_);
      base = nullptr;
    }
#endif
    base_ = static_cast<unsigned char *>(base);
  }
  ~GuardedPages() {
    // Nothing is mapped after a failed constructor.
    if (!base_) return;
#if defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, total_);
#endif
  }
  // A copy would release the same mapping a second time.
  GuardedPages(const GuardedPages &) = delete;
  GuardedPages &operator=(const GuardedPages &) = delete;

  bool ok() const { return base_ != nullptr; }
  size_t usable() const { return usable_; }
  // Room for `n` bytes that ends at the upper guard, or begins at the lower one.
  unsigned char *At(size_t n, bool againstEnd) const {
    // `n` is not checked and must not exceed the usable size. At the upper end the last of the `n`
    // bytes is the last one accessible, so the start takes whatever alignment `n` gives it. With
    // `n` of 0 the result is the first byte of the guard itself: a valid argument for an empty
    // buffer, but any access through it faults.
    return againstEnd ? base_ + page_ + usable_ - n : base_ + page_;
  }

 private:
  // Start of the lower guard page, not of the usable bytes, which begin one page further on.
  unsigned char *base_ = nullptr;
  size_t page_ = 0;
  size_t usable_ = 0;
  // Both guards included; munmap needs this full length.
  size_t total_ = 0;
};

// Far more than the few thousand bytes the longest input here takes. A test with longer data must
// raise it, because GuardedPages::At does not check the size.
constexpr size_t kRoom = 64 * 1024;

// Every length up to a few hundred, then a sparser run past several periods of wrapped lines.
std::vector<size_t> Lengths(size_t dense, size_t sparseTo) {
  // Lengths(200, 3000) gives 0 to 200, then 201, 298 and so on up to 2917; `sparseTo` is a limit
  // and need not be in the list. A step of 97 is one more than a multiple of 3, 4, 16 and 32, so
  // the remainders keep changing. The dense part is not cut to `sparseTo`, so the data must hold
  // at least `dense` bytes.
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= dense; ++n) lengths.push_back(n);
  for (size_t n = dense + 1; n <= sparseTo; n += 97) lengths.push_back(n);
  return lengths;
}

// The three regions are mapped once for a test and reused by its cases: every placement overwrites
// the one before in the same region, so a pointer from PlaceInput or PlaceBreak is good only until
// the next such call.
class GuardPageTest : public kernel_support::EveryKernelTest {
 protected:
  void SetUp() override {
    EveryKernelTest::SetUp();
    // A skip in the base class ends only its own SetUp, so it has to be looked for here before
    // going on.
    if (IsSkipped()) return;
    // A fatal failure in SetUp keeps the test body from running, where a null base would be turned
    // into stray pointers.
    ASSERT_TRUE(in_.ok() && out_.ok() && brk_.ok()) << "no guarded pages";
  }

  // Copies `bytes` against a guard and returns where they are.
  const unsigned char *PlaceInput(const Bytes &bytes, bool againstEnd) {
    unsigned char *at = in_.At(bytes.size(), againstEnd);
    memcpy(at, bytes.data(), bytes.size());
    return at;
  }
  // The block is not cleared: it holds what earlier cases left, so only the bytes a kernel reports
  // as written may be compared.
  unsigned char *Output(size_t size, bool againstEnd) { return out_.At(size, againstEnd); }
  const unsigned char *PlaceBreak(const char *breakString, bool againstEnd) {
    // The terminating zero is not copied. Against the upper guard, a kernel that reads one byte
    // past the break string faults, and for an empty string so does reading any byte at all.
    const size_t n = strlen(breakString);
    unsigned char *at = brk_.At(n, againstEnd);
    memcpy(at, breakString, n);
    return at;
  }

  GuardedPages in_{kRoom};
  // Twice the room of the input, because encoding makes the data longer and breaks add to it.
  GuardedPages out_{kRoom * 2};
  // One byte is rounded up to a whole page, enough for the longest break string of 65 bytes.
  GuardedPages brk_{1};
};

// A zero `breakposition` with an empty string stands for unbroken text. The break's length is
// found with strlen, so it cannot contain a zero byte.
struct Layout {
  int64_t breakposition;
  const char *breakString;
};

// Breaks as long as the widest vector steps take, and one longer, which they leave to others.
constexpr char kLongBreak[] =
    "\r\n>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>\r\n";
constexpr char kLongerBreak[] =
    "\r\n>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>\r\n";
// sizeof counts the terminating zero, hence the - 1. One character too many or too few in either
// literal would move the tests off the boundary between 64 and 65 without any test failing.
static_assert(sizeof kLongBreak - 1 == 64 && sizeof kLongerBreak - 1 == 65);

// The usual layouts; lines whose last characters and break fill a 16-byte lane to its end, or
// leave a character of it; and the long breaks.
constexpr Layout kEncodeLayouts[] = {{0, ""},
                                     {76, "\r\n"},
                                     {64, "\n"},
                                     {4, "x"},
                                     {68, "<br />\r\n\r\n\r\n"},
                                     {76, "\r\n\r\n"},
                                     {72, "\r\n\r\n\r\n"},
                                     {80, "\n"},
                                     {65, kLongBreak},
                                     {100, kLongerBreak}};

// The output block has exactly the size Base64EncodedLength gives, the size callers allocate, so
// even a store that only briefly runs past the text faults. Each case runs against both guards:
// the upper one catches accesses past the end, the lower one those before the start.
TEST_P(GuardPageTest, EncodersStayInsideTheirBuffers) {
  std::mt19937 rng(1);
  const Bytes data = RandomBytes(&rng, 3000);
  for (const bool url : {false, true}) {
    const EncodeSliceFunction encode = url ? kernel().encodeSliceUrl : kernel().encodeSlice;
    const EncodeSliceFunction reference =
        url ? encode64url_slice_reference : encode64_slice_reference;
    for (const Layout &layout : kEncodeLayouts) {
      const auto *referenceBreak = reinterpret_cast<const unsigned char *>(layout.breakString);
      const auto breakLength = static_cast<int64_t>(strlen(layout.breakString));
      for (const size_t n : Lengths(200, 3000)) {
        const int64_t size =
            Base64EncodedLength(static_cast<int64_t>(n), layout.breakposition, breakLength);
        // Filled to the full computed size and not cut to the reference's count, so the comparison
        // below also fails if the kernel writes fewer bytes than were computed.
        Bytes expected(static_cast<size_t>(size), '\0');
        Base64EncodeState line;
        reference(reinterpret_cast<const unsigned char *>(data.data()),
                  reinterpret_cast<unsigned char *>(expected.data()), static_cast<int64_t>(n),
                  layout.breakposition, referenceBreak, breakLength, &line);
        for (const bool againstEnd : {true, false}) {
          const unsigned char *in = PlaceInput(data.substr(0, n), againstEnd);
          unsigned char *out = Output(static_cast<size_t>(size), againstEnd);
          const unsigned char *breakString = PlaceBreak(layout.breakString, againstEnd);
          Base64EncodeState state;
          const int64_t written = encode(in, out, static_cast<int64_t>(n), layout.breakposition,
                                         breakString, breakLength, &state);
          ASSERT_EQ(Bytes(reinterpret_cast<char *>(out), static_cast<size_t>(written)), expected)
              << (url ? "URL-safe, " : "") << n << " bytes, line " << layout.breakposition;
        }
      }
    }
  }
}

// The slices of the class methods: each slice's text, which can end anywhere on a line, is
// the whole of its output, so nothing a step writes past it is covered by a later slice.
TEST_P(GuardPageTest, EncoderSlicesStayInsideTheirBuffers) {
  std::mt19937 rng(4);
  const Bytes data = RandomBytes(&rng, 1500);
  for (const bool url : {false, true}) {
    const EncodeSliceFunction encode = url ? kernel().encodeSliceUrl : kernel().encodeSlice;
    const EncodeSliceFunction reference =
        url ? encode64url_slice_reference : encode64_slice_reference;
    for (const Layout &layout : kEncodeLayouts) {
      const auto *breakBytes = reinterpret_cast<const unsigned char *>(layout.breakString);
      const auto breakLength = static_cast<int64_t>(strlen(layout.breakString));
      // Placed once for the layout, as nothing else in the loops below writes to that region.
      const unsigned char *breakString = PlaceBreak(layout.breakString, true);
      // All multiples of three, as is the data, so no slice ends in padding. Some fill whole
      // lines, such as 216 bytes, which make 288 characters or four lines of 72; with other
      // layouts the same slices stop in the middle of a line.
      for (const int64_t slice : {48, 57, 195, 204, 216, 228, 1200}) {
        // The reference and the kernel each carry their own line state from slice to slice, so a
        // wrong state is not repaired by the other's.
        Base64EncodeState want;
        Base64EncodeState state;
        for (int64_t p = 0; p < static_cast<int64_t>(data.size()); p += slice) {
          const int64_t n = std::min<int64_t>(slice, static_cast<int64_t>(data.size()) - p);
          const Bytes bytes = data.substr(static_cast<size_t>(p), static_cast<size_t>(n));
          // Base64EncodedLength counts from the start of a line, but a slice that starts further
          // along may need one break more. With lines of 76, 48 bytes make 64 characters and no
          // break; the second such slice starts at 64, breaks after 12 characters and needs 66
          // bytes with "\r\n".
          Bytes expected(
              static_cast<size_t>(Base64EncodedLength(n, layout.breakposition, breakLength)) +
                  static_cast<size_t>(breakLength),
              '\0');
          // Cut to what the reference wrote, which then sets the size of the kernel's output
          // block.
          expected.resize(
              static_cast<size_t>(reference(reinterpret_cast<const unsigned char *>(bytes.data()),
                                            reinterpret_cast<unsigned char *>(expected.data()), n,
                                            layout.breakposition, breakBytes, breakLength, &want)));
          unsigned char *out = Output(expected.size(), true);
          const int64_t written = encode(PlaceInput(bytes, true), out, n, layout.breakposition,
                                         breakString, breakLength, &state);
          ASSERT_EQ(Bytes(reinterpret_cast<char *>(out), static_cast<size_t>(written)), expected)
              << (url ? "URL-safe, " : "") << "slice at " << p << " of " << slice << ", line "
              << layout.breakposition << ", break of " << breakLength;
          ASSERT_EQ(state.lineChars, want.lineChars) << "slice at " << p << " of " << slice;
        }
      }
    }
  }
}

// Texts of every kind the decoder meets: clean, wrapped, with foreign characters and a stray
// "=", and arbitrary bytes.
std::vector<Bytes> DecoderTexts() {
  std::mt19937 rng(2);
  const Bytes data = RandomBytes(&rng, 2400);
  Bytes spaced = kernel_support::ReferenceText(data.substr(0, 600));
  // Spaces replace characters rather than being added, so the 800 characters stay 800 but decode
  // to less. As 7 and 4 share no factor, the spaces fall on all four places of a group.
  for (size_t i = 5; i < spaced.size(); i += 7) spaced[i] = ' ';
  Bytes padded = kernel_support::ReferenceText(data.substr(0, 600));
  // 401 is 4 * 100 + 1, the second place of a group, where "=" is skipped and does not end
  // decoding. The groups after it are shifted by one character.
  padded[401] = '=';
  return {kernel_support::ReferenceText(data),
          kernel_support::ReferenceText(data, 76, "\r\n"),
          kernel_support::ReferenceText(data, 64, "\n"),
          spaced,
          padded,
          RandomBytes(&rng, 3200)};
}

// The same texts, made with the standard alphabet, go to both decoders; what the URL-safe one does
// with "+" and "/" is settled by its own reference. Cutting the text at each length makes it end
// at any place within a group or a line break.
TEST_P(GuardPageTest, DecodersStayInsideTheirBuffers) {
  for (const bool url : {false, true}) {
    const DecodeUntilFunction decode = url ? kernel().decodeUntilUrl : kernel().decodeUntil;
    const DecodeUntilFunction reference =
        url ? decode64url_until_reference : decode64_until_reference;
    int textIndex = 0;
    for (const Bytes &text : DecoderTexts()) {
      for (const size_t n : Lengths(300, text.size())) {
        const Bytes cut = text.substr(0, n);
        const size_t most = kernel_support::DecodeBound(static_cast<int64_t>(n));
        Bytes expected(most, '\0');
        Base64DecodeCursor want;
        // The limit equals the length, so one call takes the whole text.
        reference(reinterpret_cast<const unsigned char *>(cut.data()),
                  reinterpret_cast<unsigned char *>(expected.data()), static_cast<int64_t>(n),
                  static_cast<int64_t>(n), &want);
        expected.resize(static_cast<size_t>(want.written));
        for (const bool againstEnd : {true, false}) {
          const unsigned char *in = PlaceInput(cut, againstEnd);
          unsigned char *out = Output(most, againstEnd);
          // Where the output begins at a guard page, guard values stand after its bound.
          if (!againstEnd)
            memset(out, kernel_support::kUntouched, most + kernel_support::kGuardBytes);
          Base64DecodeCursor cursor;
          decode(in, out, static_cast<int64_t>(n), static_cast<int64_t>(n), &cursor);
          if (!againstEnd) kernel_support::ExpectNothingPastBound(out, cursor.written, most);
          ASSERT_EQ(Bytes(reinterpret_cast<char *>(out), static_cast<size_t>(cursor.written)),
                    expected)
              << (url ? "URL-safe, " : "") << "text " << textIndex << ", " << n << " characters";
          // The cursor is compared as well as the bytes: a caller resumes from it, so a wrong
          // position would show only in the next call.
          ASSERT_EQ(cursor.position, want.position) << "text " << textIndex << ", " << n;
          ASSERT_EQ(cursor.ended, want.ended) << "text " << textIndex << ", " << n;
        }
      }
      ++textIndex;
    }
  }
}

// Resumed slices write on from the count of the ones before, in the one block sized to the
// bound of the whole text: the lines that four-line steps take, and lines whose ends change.
TEST_P(GuardPageTest, DecoderSlicesStayInsideTheirBuffers) {
  std::mt19937 rng(5);
  const Bytes data = RandomBytes(&rng, 1800);
  Bytes mixed = kernel_support::ReferenceText(data, 76, "\r\n");
  // A line takes 78 characters, so looking 300 further on changes every fourth one: the "\r" at
  // 76, then at 388, then at 700. Those lines end in "\n\n", and the text keeps its length and
  // line spacing.
  for (size_t i = mixed.find('\r'); i != Bytes::npos; i = mixed.find('\r', i + 300))
    mixed[i] = '\n';
  const Bytes texts[] = {kernel_support::ReferenceText(data, 68, "\n"),
                         kernel_support::ReferenceText(data, 72, "\n"),
                         kernel_support::ReferenceText(data, 80, "\n"),
                         kernel_support::ReferenceText(data, 76, "\r\n"), mixed};
  for (const bool url : {false, true}) {
    const DecodeUntilFunction decode = url ? kernel().decodeUntilUrl : kernel().decodeUntil;
    const DecodeUntilFunction reference =
        url ? decode64url_until_reference : decode64_until_reference;
    for (const Bytes &text : texts) {
      // The shorter lengths cut the text inside its last lines, so the end of the input does not
      // always meet the end of a line.
      for (const size_t n : {text.size(), text.size() - 150, text.size() - 301}) {
        const auto length = static_cast<int64_t>(n);
        const unsigned char *in = PlaceInput(text.substr(0, n), true);
        const size_t most = kernel_support::DecodeBound(length);
        // One block for all slices: the start stays fixed and the cursor's `written` says where
        // each slice goes on.
        unsigned char *out = Output(most, true);
        Bytes expected(most, '\0');
        for (const int64_t step : {97, 256, 333}) {
          // Fresh cursors for each step size, so the whole text is decoded again from its start
          // over the same block.
          Base64DecodeCursor want;
          Base64DecodeCursor cursor;
          // The reference's cursor drives the loop and sets the limits, so a kernel that falls
          // behind or runs ahead fails a check and does not change what is asked of it.
          while (!want.ended && want.position < length) {
            const int64_t limit = std::min(length, want.position + step);
            // Reads from the uncut text, but `length` keeps it to the same first `n` characters
            // that the kernel is given.
            reference(reinterpret_cast<const unsigned char *>(text.data()),
                      reinterpret_cast<unsigned char *>(expected.data()), length, limit, &want);
            decode(in, out, length, limit, &cursor);
            // Compares everything from the start of the block, not just the new slice, so a later
            // slice that spoils earlier bytes is caught too.
            ASSERT_EQ(Bytes(reinterpret_cast<char *>(out), static_cast<size_t>(cursor.written)),
                      expected.substr(0, static_cast<size_t>(want.written)))
                << (url ? "URL-safe, " : "") << n << " characters, limit " << limit;
            ASSERT_EQ(cursor.position, want.position) << n << " characters, limit " << limit;
            ASSERT_EQ(cursor.ended, want.ended) << n << " characters, limit " << limit;
          }
        }
      }
    }
  }
}

// Encodes first, then decodes the encoded lines with both kinds of line end. A full line is 45
// bytes of data and 62 characters: one for the length, 60 of text and the newline.
TEST_P(GuardPageTest, UuLinesStayInsideTheirBuffers) {
  std::mt19937 rng(3);
  const Bytes data = RandomBytes(&rng, 45 * 40);
  for (const size_t n : Lengths(45 * 7, data.size())) {
    // Only full lines are coded: 100 bytes give 100 / 45 * 62 = 124 characters and the last 10
    // bytes are left alone. Below 45 bytes the output block is empty, and any write to it against
    // the upper guard faults.
    const size_t size = n / 45 * 62;
    Bytes expected(size, '\0');
    uu_encode_lines_reference(reinterpret_cast<const unsigned char *>(data.data()),
                              static_cast<int64_t>(n),
                              reinterpret_cast<unsigned char *>(expected.data()));
    for (const bool againstEnd : {true, false}) {
      const unsigned char *in = PlaceInput(data.substr(0, n), againstEnd);
      unsigned char *out = Output(size, againstEnd);
      const int64_t written = kernel().uuEncodeLines(in, static_cast<int64_t>(n), out);
      ASSERT_EQ(Bytes(reinterpret_cast<char *>(out), static_cast<size_t>(written)), expected)
          << n << " bytes";
    }
  }
  Bytes lines(data.size() / 45 * 62, '\0');
  uu_encode_lines_reference(reinterpret_cast<const unsigned char *>(data.data()),
                            static_cast<int64_t>(data.size()),
                            reinterpret_cast<unsigned char *>(lines.data()));
  Bytes crlf;
  // Takes 61 of the 62 characters, leaving out the newline, and adds "\r\n", which makes lines of
  // 63.
  for (size_t i = 0; i < lines.size(); i += 62) crlf += lines.substr(i, 61) + "\r\n";
  for (const Bytes &text : {lines, crlf}) {
    for (const size_t n : Lengths(62 * 5, text.size())) {
      const Bytes cut = text.substr(0, n);
      // Sized for lines of 62 characters, 45 bytes for each whole one. Lines of 63 fit fewer into
      // the same length, so the bound covers both texts.
      const size_t most = n / 62 * 45;
      Bytes expected(most, '\0');
      int64_t wantWritten = 0;
      const int64_t wantConsumed = uu_decode_lines_reference(
          reinterpret_cast<const unsigned char *>(cut.data()), static_cast<int64_t>(n),
          reinterpret_cast<unsigned char *>(expected.data()), &wantWritten);
      expected.resize(static_cast<size_t>(wantWritten));
      for (const bool againstEnd : {true, false}) {
        const unsigned char *in = PlaceInput(cut, againstEnd);
        unsigned char *out = Output(most, againstEnd);
        int64_t written = 0;
        const int64_t consumed = kernel().uuDecodeLines(in, static_cast<int64_t>(n), out, &written);
        // The count of characters consumed is checked apart from the bytes, since a caller needs
        // it to know where to go on.
        ASSERT_EQ(consumed, wantConsumed) << n << " characters";
        ASSERT_EQ(Bytes(reinterpret_cast<char *>(out), static_cast<size_t>(written)), expected)
            << n << " characters";
      }
    }
  }
}

// Runs each test above once for every kernel the helper lists, with the kernel's name in the
// test's name.
INSTANTIATE_TEST_SUITE_P(Kernels, GuardPageTest, kernel_support::EveryKernel(), KernelName);

}  // namespace
