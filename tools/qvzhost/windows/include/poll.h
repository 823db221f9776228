// mingw-w64 has no poll.h: poll() and struct pollfd come from posix_compat.h, which the build
// includes ahead of every qvzhost source on Windows.
#pragma once
