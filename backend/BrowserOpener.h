#pragma once

#include <QUrl>

#include <functional>

class QProcess;

// Shows web pages in the user's browser and tells when none took one, so
// that the view can hand the address over instead: the sign-in page, an
// update's release page. Main thread only.
class BrowserOpener
{
public:
    // Shows a URL to the user and calls `failed`, at once or later, when no
    // browser took it.
    using Opener = std::function<void(const QUrl &url, std::function<void()> failed)>;

    // Through the user's browser (openInBrowser) unless a test set its own.
    static void open(const QUrl &url, std::function<void()> failed);
    // Nothing restores the default.
    static void setOpenerForTesting(const Opener &opener);
    // Opens the URL in the user's browser; returns the helper that does it
    // while it runs (it deletes itself when it ends), or nothing.
    static QProcess *openInBrowser(const QUrl &url, std::function<void()> failed);
};
