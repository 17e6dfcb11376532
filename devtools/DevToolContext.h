#pragma once

class QQmlEngine;
class WebViewManager;

// What the application hands a developer tool when it makes one: the QML
// engine for its view and the signed-in user's avatar library (held weakly by
// the tools that show avatars). Both outlive the tool.
struct DevToolContext
{
    QQmlEngine *engine = nullptr;
    WebViewManager *library = nullptr;
};
