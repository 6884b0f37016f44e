// The source the precompiled Qt headers of the program's own Qt code are made
// for. The headers are listed in framework/CMakeLists.txt.
