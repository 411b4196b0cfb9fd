#!/usr/bin/env bash
# Compiler launcher of the build: the compile through ccache, with the build folder's own paths made relative to it.
# Usage (CMAKE_CXX_COMPILER_LAUNCHER): cached-compile.sh CCACHE COMPILER ARGUMENTS...
# ccache hashes the paths below CCACHE_BASEDIR relative to the working folder, but not those clang is given through
# -Xclang (the precompiled header's), so a clone in another folder missed every compile that uses one; relative
# here, they are the same in every clone. Arguments elsewhere are passed as they are.
ccache=$1
shift
args=()
for arg in "$@"; do
  [[ $arg == "$PWD"/* ]] && arg=${arg#"$PWD"/}
  args+=("$arg")
done
exec "$ccache" "${args[@]}"
