#pragma once

#include <QEvent>

class QObject;

// The main window's private messages: posted from any thread, handled in
// order on the main thread (QCoreApplication::postEvent is thread-safe and
// queues). Each number becomes its own event type.
class PrivateMessage : public QEvent
{
public:
    enum Number : int {
        UpdateCheckStarted = 0x0428,   // sent by the update thread; not handled
        UpdateCheckFinished = 0x042A,  // WParam: two result words
        UpdateCheckProgress = 0x042B,  // not handled
        InstallerDownloaded = 0x042C,  // WParam non-zero for success
        NewClientVersion = 0x042D,     // WParam: newest Windows client version
        DownloadProgress = 0x043C,     // not handled
        DownloadStarted = 0x043D,
        DownloadStep = 0x043E,         // not handled
        NoUpdates = 0x043F,
        NewVersionAndPage = 0x0440,    // WParam: newer client version or 0; LParam non-zero
        ResetConnection = 0x0446,
    };

    PrivateMessage(int number, qintptr wParam = 0, qintptr lParam = 0);

    int number() const { return fNumber; }
    qintptr wParam() const { return fWParam; }
    qintptr lParam() const { return fLParam; }

    // The event type that carries a message number.
    static QEvent::Type typeFor(int number);
    // True for events of a private message; *number receives it.
    static bool isPrivateMessage(const QEvent *e, int *number = nullptr);

    // Posts a message to target (thread-safe).
    static void post(QObject *target, int number, qintptr wParam = 0, qintptr lParam = 0);

private:
    int fNumber;
    qintptr fWParam;
    qintptr fLParam;
};
