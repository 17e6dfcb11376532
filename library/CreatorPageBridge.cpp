/*
 * Relays both web-channel calls to the controller under the handler's name; the controller is also
 * the QObject parent, so the bridge is deleted with it.
 */
#include "CreatorPageBridge.h"

#include "WebViewController.h"

CreatorPageBridge::CreatorPageBridge(WebViewController *controller)
    : QObject(controller)
    , m_controller(controller)
{
}

void CreatorPageBridge::macosListener(const QJsonValue &body)
{
    m_controller->handleScriptMessage(QStringLiteral("macosListener"), body);
}

void CreatorPageBridge::consoleLog(const QJsonValue &body)
{
    m_controller->handleScriptMessage(QStringLiteral("consoleLog"), body);
}
