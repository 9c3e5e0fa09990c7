// The texts with which promises and futures refuse misuse; callers match on them in logs and tests.
#pragma once

namespace connector {

extern const char* const kFutureNotValid;
extern const char* const kFutureAlreadyRetrieved;
extern const char* const kFutureCancelled;
extern const char* const kFutureInvalidState;
extern const char* const kPromiseAlreadyReturnedFuture;
extern const char* const kPromiseAlreadyResolved;
extern const char* const kPromiseDestroyed;

}  // namespace connector
