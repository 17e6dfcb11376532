#include "BrowserOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace {
BrowserOpener::Opener &opener()
{
    static BrowserOpener::Opener current = [](const QUrl &url, std::function<void()> failed) {
        BrowserOpener::openInBrowser(url, std::move(failed));
    };
    return current;
}
} // namespace

void BrowserOpener::open(const QUrl &url, std::function<void()> failed)
{
    opener()(url, std::move(failed));
}

void BrowserOpener::setOpenerForTesting(const Opener &replacement)
{
    opener() = replacement;
}

QProcess *BrowserOpener::openInBrowser(const QUrl &url, std::function<void()> failed)
{
    // QDesktopServices only tells whether it could start a helper, which
    // succeeds on a desktop without any browser; xdg-open's exit status tells
    // whether a browser took the page. Without a desktop environment it waits
    // for the browser it started, so only an error counts, never the wait.
    const QString helper = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (helper.isEmpty()) {
        if (!QDesktopServices::openUrl(url))
            failed();
        return nullptr;
    }
    auto *process = new QProcess(QCoreApplication::instance());
    // Its messages repeat the address with its state: not for any log.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            failed();
            process->deleteLater();
        }
    });
    QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            failed();
        process->deleteLater();
    });
    process->start(helper, {url.toString(QUrl::FullyEncoded)});
    return process;
}
