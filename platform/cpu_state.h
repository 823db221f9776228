// Register state the operating system saves without showing it in XCR0 beforehand.
#pragma once

// True when the operating system turns on the opmask and ZMM register state of a thread at
// its first AVX-512 instruction (macOS does), so that XCR0 cannot tell beforehand whether that
// state will be saved; false where XCR0 is the whole answer.
bool PlatformGrantsAvx512StateOnDemand();
