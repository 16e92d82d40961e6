// SORTENGINE_PROGRAM_INTERFACE marks what sortrun and evaluate call in the
// shared library libsortengine beyond its C entries: the engine's C++
// entry with its options, the settings of the environment, and the
// platform's services, clean-up on interrupt and guard of the standard
// streams. The library is built with its symbols hidden; a declaration
// marked here is visible, under the version node SORTENGINE_PRIVATE of
// packaging/exports.map. That node is for the project's own programs,
// which are packaged with the library at exactly its version; it promises
// nothing to other programs and changes with any release.
#pragma once

#if defined(__GNUC__)
#define SORTENGINE_PROGRAM_INTERFACE __attribute__((visibility("default")))
#else
#define SORTENGINE_PROGRAM_INTERFACE
#endif
