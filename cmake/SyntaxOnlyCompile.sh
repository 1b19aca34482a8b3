#!/bin/sh
# The compile step of a syntax-only build: SyntaxOnlyCompile.sh OBJECT COMPILER ARGUMENTS...
# A source is compiled for its diagnostics alone (-fsyntax-only makes no code) and its object
# is an empty stand-in. A precompiled header (OBJECT ending in .pch) is made for real, since
# the sources that include it need it.
object=$1
shift
case $object in
  *.pch) exec "$@" -o "$object" ;;
  *) "$@" -fsyntax-only && exec touch "$object" ;;
esac
