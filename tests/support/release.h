// Releasing a Result buffer the way a C++ host does: the global operator
// delete that matches the operator new the module allocated with.
#ifndef ORVIKCRYPTO_TESTS_RELEASE_H
#define ORVIKCRYPTO_TESTS_RELEASE_H

#include <new>

namespace testing_support {

inline void releaseResult(void* buffer) { ::operator delete(buffer); }

}  // namespace testing_support

#endif  // ORVIKCRYPTO_TESTS_RELEASE_H
