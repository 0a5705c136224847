#pragma once

#include <curl/curl.h>

// libcurl's process-wide set-up, once for every part of the program that
// makes transfers (HTTP downloads, SMTP mail), before its first handle.
// Header-only: the users link libcurl, this library does not.
inline void curlGlobalInit()
{
    // A function-local static: initialised once, thread-safe.
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}
