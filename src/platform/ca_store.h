#pragma once

#include <curl/curl.h>

// Points a curl handle at the certificate store the user asked for, the way
// the curl command does: CURL_CA_BUNDLE names a bundle file; without it
// SSL_CERT_DIR names a folder and SSL_CERT_FILE a bundle file. With none of
// them set, curl's own store is used. Read at every call, so a change takes
// effect with the next transfer.
void applyCaSettings(CURL* curl);
