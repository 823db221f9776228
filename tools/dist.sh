#!/usr/bin/env bash
# The release archive for every platform:
#
#   tools/dist.sh
#
# builds (or brings up to date, in the trees the presets use, so that trees CI has built are
# reused) the Linux x86-64 and aarch64 modules, the Windows x64 DLL and the universal macOS
# module, and qvzhost for each platform where it links, and lays them out in
# dist/Base64QVZ-<version>/ with a README for users, the license and SHA256SUMS, packed as
# dist/Base64QVZ-<version>.tar.gz and .zip. The version is the project's (CMakeLists.txt).
# Needs what the presets need: g++-aarch64-linux-gnu, g++-mingw-w64-x86-64, zig (see
# .ci/install-zig), llvm-14 and lld-14. Linux and Windows files go in without their debug
# information.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

# Configures a preset's tree once, then builds the targets in it.
build() {
  local preset=$1
  shift
  [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "$@"
}

echo "== building the modules and qvzhost"
build release --target Base64QVZ qvzhost
build arm64 --target Base64QVZ qvzhost
build windows --target Base64QVZ qvzhost
build macos

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
[ -n "$version" ] || { echo "no project version in build/release" >&2; exit 1; }
name=Base64QVZ-$version
root=dist/$name
rm -rf "$root" "dist/$name.tar.gz" "dist/$name.zip"
mkdir -p "$root"/{linux-x86_64,linux-aarch64,windows-x64,macos}

cp build/release/plugin/Base64QVZ.so build/release/tools/qvzhost "$root/linux-x86_64/"
cp build/arm64/plugin/Base64QVZ.so build/arm64/tools/qvzhost "$root/linux-aarch64/"
cp build/windows/plugin/Base64QVZ.dll build/windows/tools/qvzhost.exe "$root/windows-x64/"
cp build/macos/plugin/Base64QVZ.dylib "$root/macos/"
# Without their debug information, which is most of their size. The macOS module is left as
# it was linked (without a debug map): changing it would break the arm64 slice's signature.
llvm-strip-14 --strip-debug "$root"/linux-*/*
x86_64-w64-mingw32-strip --strip-debug "$root"/windows-x64/*
cp LICENSE "$root/LICENSE"
sed "s/@VERSION@/$version/g" tools/dist-readme.txt >"$root/README.txt"

(cd "$root" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort |
  xargs sha256sum >SHA256SUMS)

# Every file of the archives carries the time of the commit, so that one commit packs alike.
stamp=$(date -u -d "@$(git log -1 --format=%ct 2>/dev/null || date +%s)" '+%Y-%m-%d %H:%M:%S UTC')
(cd dist && cmake -E tar czf "$name.tar.gz" --mtime="$stamp" "$name" &&
  cmake -E tar cf "$name.zip" --format=zip --mtime="$stamp" "$name")

# What a user unpacks verifies against its SHA256SUMS, from either archive.
for archive in "$name.tar.gz" "$name.zip"; do
  check=$(mktemp -d)
  (cd "$check" && cmake -E tar xf "$top/dist/$archive" && cd "$name" && sha256sum --quiet -c SHA256SUMS)
  rm -rf "$check"
done
echo "== dist/$name.tar.gz and dist/$name.zip:"
cat "$root/SHA256SUMS"
