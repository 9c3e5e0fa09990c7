// The texts with which promises and futures refuse misuse.
#include "connector/FutureErrors.h"

namespace connector {

// Thrown by every Future member except valid() when the future holds no shared state, such as a
// default-constructed one.
const char* const kFutureNotValid = "Future state isn't valid!";
// Thrown when get() runs again on a state that was already taken, whether through the same future
// or through a copy of it.
const char* const kFutureAlreadyRetrieved =
    "Future already returned it's value or has an associated continuation.";
const char* const kFutureCancelled = "Future has been cancelled.";
const char* const kFutureInvalidState = "Invalid Future state reached.";
const char* const kPromiseAlreadyReturnedFuture = "Promise already returned a future.";
const char* const kPromiseAlreadyResolved = "Promise already resolved.";
// Stored as the error when the last promise copy goes away unresolved; if a value or error already
// arrived, it is ignored.
const char* const kPromiseDestroyed = "Promise destroyed before it provided a value.";

}  // namespace connector
