#pragma once

class QQuickWebEngineProfile;

// Clears what the web has left behind: the application's own HTTP cookies
// and a browser profile's cookies and HTTP cache. Reports nothing.
class WebCacheCleaner
{
public:
    static void clearAll(QQuickWebEngineProfile *profile);
};
