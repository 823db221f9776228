// Raising host exceptions. Raising does not unwind the plug-in: the bridge returns and the
// registered function returns nil; the host raises the exception in the script afterwards.
#pragma once

#include <exception>

void RaiseException(const char *className, const char *message);
void RaiseRuntimeException(const std::exception &e);

// Raises what a thrown exception of unknown type becomes.
void RaiseUnnamedException();

// The exception barrier around the body of a registered function: whatever the body throws
// becomes a host exception, and the function then yields `onFailure`.
template <class Result, class Body>
Result WithExceptionBarrier(Result onFailure, Body body, void (*beforeUnnamed)() = nullptr) {
  try {
    return body();
  } catch (const std::exception &e) {
    RaiseRuntimeException(e);
  } catch (...) {
    if (beforeUnnamed) beforeUnnamed();
    RaiseUnnamedException();
  }
  return onFailure;
}
