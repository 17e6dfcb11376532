#pragma once

#include <QJsonValue>
#include <QObject>

class WebViewController;

// The one object the creator page's injected scripts reach through the web
// channel, in the application's own script world (the page's scripts cannot
// see it). Its two handlers pass the messages on to the controller.
class CreatorPageBridge : public QObject
{
    Q_OBJECT

public:
    explicit CreatorPageBridge(WebViewController *controller);

    // A creator event, as the page posted it (JSON text).
    Q_INVOKABLE void macosListener(const QJsonValue &body);
    // A console call of the page: {"type": ..., "args": [...]}.
    Q_INVOKABLE void consoleLog(const QJsonValue &body);

private:
    WebViewController *m_controller;
};
