#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need, the fuzzers' compiler
# and runtime included: the test fuzz_build_options checks the fuzz build (scripts/fuzz.sh) with
# them. The argument "fuzz", which scripts/fuzz.sh passes, asks for nothing more.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config git
  # libraries the program links
  libsdl2-dev libimgui-dev libstb-dev libwebp-dev zlib1g-dev liblzma-dev libflac-dev libzstd-dev
  libtoml11-dev libfmt-dev libcjson-dev librcheevos-dev libxxhash-dev
  libopenxr-dev libopenxr-loader1 libvulkan-dev glslc libgl-dev libegl-dev
  # the launcher's font when its own fonts are not shipped
  fonts-dejavu-core
  # Unicode's emoji data, read at build time for the launcher's emoji tables
  unicode-data
  # tests; the X core fonts, which the window system's boxes draw with on the tests' display
  xfonts-base libgtest-dev libgmock-dev xvfb xauth libgl1-mesa-dri mesa-vulkan-drivers vulkan-validationlayers mame-tools xdotool imagemagick xdelta3
  # the OpenXR validation layer, for the OpenXR program tests run once more behind it
  openxr-layer-corevalidation
  clang-14 libclang-rt-14-dev
  # guest test programs
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu
  # the overlay toolchain beside the program: its interpreter and the tcc tier's compiler
  python3 tcc
  # the code-generation host's rebuild when no portable pack is installed: Debian's clang and lld
  # (cmake and python3 are above); curl only where the user sets a toolchain download address
  clang lld curl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "halcyne: installing ${#missing[@]} Debian packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
