#pragma once

// The web engine's start-up rules, in one place for the application and the
// tests that show web pages. initialize() must run before the application
// object exists: it switches the sandbox off when running as root, keeps
// the engine off the network except for the pages it is asked to show,
// shares OpenGL contexts and initialises Qt WebEngine Quick.
class WebEngineSupport
{
public:
    static void initialize();
    // Whether initialize() ran, so that browser profiles may be made.
    static bool isAvailable();
};
