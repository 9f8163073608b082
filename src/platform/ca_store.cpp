/*
 * Reads the CA environment variables at each call and passes what is set to a curl handle.
 */
#include "ca_store.h"

#include <curl/curl.h>

#include <cstdlib>

namespace {
const char* setting(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset.
    return value && *value ? value : nullptr;
}
}  // namespace

void applyCaSettings(CURL* curl) {
    if (const char* bundle = setting("CURL_CA_BUNDLE")) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, bundle);
        // A bundle named here wins: the other two variables are not read.
        return;
    }
    if (const char* dir = setting("SSL_CERT_DIR")) curl_easy_setopt(curl, CURLOPT_CAPATH, dir);
    if (const char* file = setting("SSL_CERT_FILE")) curl_easy_setopt(curl, CURLOPT_CAINFO, file);
}
