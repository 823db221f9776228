// mingw-w64 has no sys/ioctl.h: ioctl(TIOCGWINSZ) and struct winsize come from
// posix_compat.h, which the build includes ahead of every qvzhost source on Windows.
#pragma once
