#pragma once

class QQuickWebEngineProfile;

// Clears the sessions the web has left behind: the application's own HTTP
// cookies and a browser profile's cookies. Reports nothing.
class WebCacheCleaner
{
public:
    static void clearAll(QQuickWebEngineProfile *profile);
};
