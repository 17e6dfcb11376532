#include "OneScreenXServer.h"

#include "support/TestSupport.h"

#include <QRegularExpression>

OneScreenXServer::OneScreenXServer()
{
    // The server writes its display number to the descriptor given once it
    // listens (here its standard output, which the helper merges with its
    // messages): no race for a free number, no guess at when it is ready.
    if (!m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                 QStringLiteral("-screen"), QStringLiteral("0"),
                                                 QStringLiteral("64x64x24"), QStringLiteral("-nolisten"),
                                                 QStringLiteral("tcp")})) {
        m_error = m_process.error();
        return;
    }
    static const QRegularExpression numberLine(QStringLiteral("^([0-9]+)$"), QRegularExpression::MultilineOption);
    QString output;
    const bool ready = waitUntil([&] {
        output += m_process.readOutput();
        return numberLine.match(output).hasMatch() || !m_process.isRunning();
    });
    const QRegularExpressionMatch number = numberLine.match(output);
    if (ready && number.hasMatch())
        m_display = QLatin1Char(':') + number.captured(1);
    else
        m_error = QStringLiteral("Xvfb did not start:\n") + output;
}

OneScreenXServer::~OneScreenXServer() = default;
