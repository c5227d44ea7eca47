#!/bin/sh
# client_install.sh BUILD CMAKE SAMPLE_CLIENT GENERATOR
# Installs the runtime and development components of BUILD into a scratch
# prefix and builds the sample client against that prefix alone: once with
# the pkg-config flags, once as a CMake project with find_package.
set -eu
build=$1 cmake=$2 sample=$3 generator=$4
work=$(mktemp -d "$build/packaging-client.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
fail() { echo "FAIL: $*" >&2; exit 1; }

for c in runtime dev; do
  "$cmake" --install "$build" --prefix "$root" --component $c >/dev/null
done
pc=$(find "$root" -name vartekcontrol.pc)
[ -n "$pc" ] || fail "no vartekcontrol.pc installed"
libdir=$(dirname "$(dirname "$pc")")
# The client sees the installed files only: a copy of the source out of
# its folder, no other pkg-config files.
cp "$sample" "$work/sample_client.cpp"

check_client() {  # BINARY HOW
  needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(libvartekcom[^]]*\)\].*/\1/p')
  case $needed in
    libvartekcom.so.[0-9]*) ;;
    *) fail "$2: client needs '$needed', not a versioned libvartekcom" ;;
  esac
  [ -e "$libdir/$needed" ] || fail "$2: $needed is not installed in $libdir"
  # It runs against the installed runtime (and shows its usage).
  LD_LIBRARY_PATH=$libdir "$1" --help | grep -q '^usage: vartek-sample' || fail "$2: the client does not run"
  echo "ok: $2 ($needed)"
}

flags=$(PKG_CONFIG_LIBDIR=$(dirname "$pc") PKG_CONFIG_PATH= pkg-config --cflags --libs vartekcontrol) \
  || fail "pkg-config does not know vartekcontrol"
# shellcheck disable=SC2086
c++ -o "$work/client-pc" "$work/sample_client.cpp" $flags || fail "pkg-config build"
check_client "$work/client-pc" pkg-config

mkdir "$work/project"
cat > "$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(client CXX)
find_package(VartekControl 0.1 REQUIRED CONFIG)
add_executable(client ../sample_client.cpp)
target_link_libraries(client PRIVATE VartekControl::VartekControl)
CMAKE
"$cmake" -S "$work/project" -B "$work/project/build" -G "$generator" \
  -DCMAKE_PREFIX_PATH="$root" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null || fail "CMake package configure"
"$cmake" --build "$work/project/build" >/dev/null || fail "CMake package build"
check_client "$work/project/build/client" "CMake package"
