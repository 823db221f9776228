# Cross build for aarch64 Linux with Debian's cross compiler; the programs run under
# qemu-user. The arm64 libraries (C library, GoogleTest) come from Debian's multiarch
# packages, which the cross compiler finds on its own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The emulator is a script around qemu-aarch64 that also runs a test binary's copies of
# itself (death tests start argv[0] again).
find_program(QVZ_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run-aarch64.sh)
