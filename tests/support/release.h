// Releasing a Result buffer the way a host does: the global operator delete
// that matches the operator new the module allocated with.  On Windows that
// is MSVCRT.dll's, whatever C++ runtime the tests carry; the loader test
// finds it the way a host without import libraries does.
#ifndef ORVIKCRYPTO_TESTS_RELEASE_H
#define ORVIKCRYPTO_TESTS_RELEASE_H

#if defined(ORVIKCRYPTO_TESTS_LOADED_MODULE)
#include "support/loaded_module.h"
#elif defined(_WIN32)
#include "exports/msvcrt_heap.h"
#else
#include <new>
#endif

namespace testing_support {

#if defined(ORVIKCRYPTO_TESTS_LOADED_MODULE)
inline void releaseResult(void* buffer) { loadedModule().msvcrtDelete(buffer); }
#elif defined(_WIN32)
inline void releaseResult(void* buffer) { orvik::msvcrtOperatorDelete(buffer); }
#else
inline void releaseResult(void* buffer) { ::operator delete(buffer); }
#endif

}  // namespace testing_support

#endif  // ORVIKCRYPTO_TESTS_RELEASE_H
