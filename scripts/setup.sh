#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine (run as root): installs the packages the build and the
# tests need, then configures and builds the x86_64 build (build/) and the i686 build (build-i686/).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

packages=(
  cmake ninja-build g++-mingw-w64-x86-64 g++-mingw-w64-i686 libz-mingw-w64-dev
  googletest wine wine64 xvfb xauth x11-apps fonts-liberation fonts-dejavu-core glslang-tools
  gcc libx11-dev libxfixes-dev libxtst-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Optimised as the local builds (RelWithDebInfo), without the debug information, which takes
# about a third of the compile time and most of the link time.
build_type=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG")
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64.cmake "${build_type[@]}"
cmake --build build -j "$jobs"
cmake -S . -B build-i686 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686.cmake "${build_type[@]}"
cmake --build build-i686 -j "$jobs"
