#pragma once

#include <functional>

// The Firebird client library as a whole, beside its attachments: how it
// starts and how it ends in this process.
//
// At its first attachment the client library sets handlers of its own for
// SIGINT and SIGTERM, and on such a signal a thread of the library shuts the
// engine down (every attachment closed, the embedded engine stopped) while
// the program is ending in its own way: closing those attachments itself and
// then running the exit handlers, which tear down the library under the
// shutdown thread. The program keeps its own handling of those signals
// (prepare, keepProgramSignals), and shuts the engine down in order itself,
// once its connections are closed and before the process exits (shutdown).
class FirebirdEngine
{
public:
    // Lets the client library set up its process-wide signal handling now,
    // at start-up, instead of at the first real attachment (where a signal
    // could meet the library's handler before the program's is back): a
    // failed attachment, through the embedded engine only, to a name that
    // cannot exist (no file, no network), with SIGINT, SIGTERM and SIGHUP
    // held back in the calling thread meanwhile; then the program's actions
    // are put back. Call it once from the main thread, after the program's
    // own signal handling is installed and before any connection.
    static void prepare();

    // Runs start (a call that may be the library's first attachment) and
    // puts back the actions for SIGINT, SIGTERM and SIGHUP that were in force
    // before it, when the library changed them. Until the library has done
    // so, such calls run one at a time.
    static void keepProgramSignals(const std::function<void()> &start);

    // Shuts the engine down: whatever attachment is still open is closed,
    // the providers and the embedded engine are stopped and the library's
    // own threads end. Waits up to timeoutMs for attachments in use. Call it
    // once, from the main thread, after the program's connections are
    // closed and before it exits. Returns false when the engine reported a
    // failure; does nothing (true) when the library was never used.
    static bool shutdown(unsigned timeoutMs = 10000);

    // Whether the library has been asked to attach in this process.
    static bool used();
};
