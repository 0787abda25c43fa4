// The standard reason phrases of HTTP status codes, for messages that name an answer.
#pragma once

namespace brivel::app {

// "Not Found" for 404; null for a code without a standard phrase.
const char* reason_phrase(long status);

}  // namespace brivel::app
