// The exception bridge against the simulated host: the class and message each failure
// becomes, the fallback class, and that no hold of the plug-in outlives a raise.
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/exceptions.h"
#include "tests/bridge_fixture.h"

namespace {

using bridge_test::BridgeTest;

// Raises exceptions through the bridge in three ways, from a C++ exception, by class name and from
// inside a barrier, and reads what reached the simulated host. BridgeTest has already begun a host
// call, so a test raises, drains the pending exception with Take, compares its fields and ends
// with Finish, where the host checks the holds. Each raise is drained before the next one, so that
// a row is compared with its own exception.
class ExceptionBridge : public BridgeTest {
 protected:
  // When nothing was raised this records a failure but doesn't stop the test: the caller gets a
  // default record, and its comparisons still run and report.
  simhost::RaisedException Take() {
    std::optional<simhost::RaisedException> raised = host_.TakeException();
    EXPECT_TRUE(raised.has_value()) << "nothing was raised";
    return raised.value_or(simhost::RaisedException{});
  }
  // A missing message and a nil host string both read as "<nil>", which keeps them apart from a
  // string that exists but has no bytes.
  static std::string MessageOf(const simhost::RaisedException &e) {
    return e.message && !e.message->IsNil() ? e.message->bytes : "<nil>";
  }
};

// Building a std::string from a null pointer is undefined, so the bridge has to test what() before
// using it. The expected text is the bare "C++ Exception." with no colon.
struct NilText : std::exception {
  const char *what() const noexcept override { return nullptr; }
};
struct EmptyText : std::exception {
  const char *what() const noexcept override { return ""; }
};
// Shows that a row matches by base class and not by exact type: this one must land on the
// out_of_range row.
struct OwnRange : std::out_of_range {
  OwnRange() : std::out_of_range("own") {}
};
// Both a runtime_error and a bad_alloc: the table's first matching row decides.
struct AllocAndRange : std::range_error, std::bad_alloc {
  AllocAndRange() : std::range_error("both") {}
  // Both bases bring their own what(). This override replaces both, so the text is "both"
  // whichever base the object is viewed through.
  const char *what() const noexcept override { return std::range_error::what(); }
};

// The text is a prefix for the matched row, then ": " and what(), or just a full stop when what()
// is null or empty: out_of_range("index 7") gives "C++ reports range error: index 7",
// out_of_range("") gives "C++ reports range error."
TEST_F(ExceptionBridge, StandardExceptionsMapToHostClasses) {
  struct Case {
    const char *what;
    void (*raise)();
    const char *className;
    const char *message;
  };
  // AllocAndRange holds two std::exception subobjects, so converting it straight to that base
  // would be ambiguous; its row casts to range_error first to choose one.
  const Case cases[] = {
      {"bad_alloc", [] { RaiseRuntimeException(std::bad_alloc()); }, "OutOfMemoryException",
       "Failed to allocate memory: std::bad_alloc"},
      {"bad_array_new_length", [] { RaiseRuntimeException(std::bad_array_new_length()); },
       "OutOfMemoryException", "Failed to allocate memory: std::bad_array_new_length"},
      {"range_error", [] { RaiseRuntimeException(std::range_error("r")); }, "OutOfBoundsException",
       "C++ reports range error: r"},
      {"out_of_range", [] { RaiseRuntimeException(std::out_of_range("index 7")); },
       "OutOfBoundsException", "C++ reports range error: index 7"},
      {"out_of_range, empty", [] { RaiseRuntimeException(std::out_of_range("")); },
       "OutOfBoundsException", "C++ reports range error."},
      {"derived from out_of_range", [] { RaiseRuntimeException(OwnRange()); },
       "OutOfBoundsException", "C++ reports range error: own"},
      {"overflow_error", [] { RaiseRuntimeException(std::overflow_error("o")); },
       "OutOfBoundsException", "C++ reports overflow error: o"},
      {"underflow_error, empty", [] { RaiseRuntimeException(std::underflow_error("")); },
       "OutOfBoundsException", "C++ reports underflow error."},
      {"bad_alloc row first",
       [] { RaiseRuntimeException(static_cast<const std::range_error &>(AllocAndRange())); },
       "OutOfMemoryException", "Failed to allocate memory: both"},
      {"invalid_argument, empty", [] { RaiseRuntimeException(std::invalid_argument("")); },
       "RuntimeException", "C++ Exception."},
      {"runtime_error", [] { RaiseRuntimeException(std::runtime_error("boom \xc3\xa9")); },
       "RuntimeException", "C++ Exception: boom \xc3\xa9"},
      {"nil what()", [] { RaiseRuntimeException(NilText()); }, "RuntimeException",
       "C++ Exception."},
      {"empty what()", [] { RaiseRuntimeException(EmptyText()); }, "RuntimeException",
       "C++ Exception."},
      {"unnamed", [] { RaiseUnnamedException(); }, "RuntimeException",
       "Sorry, but there was an unnamed C++ Exception."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.raise();
    simhost::RaisedException e = Take();
    EXPECT_EQ(e.className, c.className);
    EXPECT_EQ(MessageOf(e), c.message);
    if (e.message) {
      // Checked for every row that has a message, as the non-ASCII row only reads correctly if its
      // bytes are marked as UTF-8.
      EXPECT_EQ(e.message->encoding, kREALEncodingUTF8);
    }
    EXPECT_EQ(e.errorNumber, 0);
  }
  Finish();  // no hold of the plug-in left on any instance or message
}

// An unknown or null class name falls back to RuntimeException and keeps the message. A null and
// an empty message both arrive as nil text.
TEST_F(ExceptionBridge, NamedClassMessageAndFallback) {
  struct Case {
    const char *className;
    const char *message;
    const char *raisedClass;
    const char *raisedMessage;
  };
  const Case cases[] = {
      {"OutOfMemoryException", "Failed to allocate temporary buffer", "OutOfMemoryException",
       "Failed to allocate temporary buffer"},
      {"NoSuchClassQVZ", "kept", "RuntimeException", "kept"},
      {nullptr, "kept", "RuntimeException", "kept"},
      {"RuntimeException", nullptr, "RuntimeException", "<nil>"},
      {"RuntimeException", "", "RuntimeException", "<nil>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.className ? c.className : "(nil class)");
    RaiseException(c.className, c.message);
    simhost::RaisedException e = Take();
    EXPECT_EQ(e.className, c.raisedClass);
    EXPECT_EQ(MessageOf(e), c.raisedMessage);
    EXPECT_EQ(e.errorNumber, 0);
  }
  Finish();
}

TEST_F(ExceptionBridge, BarrierTurnsThrowsIntoHostExceptionsAndNil) {
  // Static so that the lambda can count without a capture. It outlives the test body, hence the
  // reset before use.
  static int unnamedSeen;
  unnamedSeen = 0;
  auto noteUnnamed = [] { ++unnamedSeen; };

  // On a normal return the body's value passes through, 7 and not the fallback -1, and nothing is
  // left pending on the host.
  EXPECT_EQ(WithExceptionBarrier<int>(
                -1, [] { return 7; }, noteUnnamed),
            7);
  EXPECT_FALSE(host_.TakeException().has_value());

  // A std::exception takes the same mapping as a direct raise, and the caller receives the
  // fallback -1.
  EXPECT_EQ(WithExceptionBarrier<int>(
                -1, []() -> int { throw std::out_of_range("at 3"); }, noteUnnamed),
            -1);
  simhost::RaisedException ranged = Take();
  EXPECT_EQ(ranged.className, "OutOfBoundsException");
  EXPECT_EQ(MessageOf(ranged), "C++ reports range error: at 3");
  // The hook is kept for throws that aren't a std::exception, so the range error must leave the
  // count at 0. The int thrown next raises it to 1.
  EXPECT_EQ(unnamedSeen, 0);

  EXPECT_EQ(WithExceptionBarrier<int>(
                -1, []() -> int { throw 42; }, noteUnnamed),
            -1);
  simhost::RaisedException unnamed = Take();
  EXPECT_EQ(unnamed.className, "RuntimeException");
  EXPECT_EQ(MessageOf(unnamed), "Sorry, but there was an unnamed C++ Exception.");
  EXPECT_EQ(unnamedSeen, 1);
  Finish();
}

}  // namespace
