// The source the test programs' precompiled headers are made for. The headers
// themselves are listed in tests/support/CMakeLists.txt.
