// Where the tests find their fixtures, the build's programs and the folder they write their output to.
#pragma once

#include <string>

// The paths are compiled into one generated source of the build (test_paths.cpp.in), not into every test: a compile
// that carries no path of the build is the same in any clone and any build folder, so the compile cache serves it.
const std::string& TestOutputDir();   // <build>/test-output
const std::string& TestFixtureDir();  // <source>/tests/fixtures
const std::string& TestBinaryDir();   // <build>
