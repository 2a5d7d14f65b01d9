#pragma once

// Where this build tree keeps what the tests run and read. The paths live in
// one source generated for each build, never on a test's compile line: an
// absolute path there would make every source of a clone in another folder
// miss the compiler cache. The path of a program this build does not make is
// empty.

namespace tesmarin::test::build {

// The source tree.
const char* sourceFolder();
// The build tree.
const char* buildFolder();
// The program folder: the programs, the HID service libraries, the skin and
// the language files.
const char* programFolder();

// The window program and the command-line tool.
const char* tesmarin();
const char* tesmarinctl();

// Helpers of particular tests and benchmarks.
const char* instanceProbe();
const char* trayStub();
const char* fullDiskPreload();
const char* minimalWindow();

} // namespace tesmarin::test::build
