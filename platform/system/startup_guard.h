#pragma once

#include <string>

// What the program does about failures before its event loop runs.
class StartupGuard {
public:
    // While the Qt application object is being created: a display that
    // cannot be opened ends the program with one clear line on standard
    // error and exit code 1, instead of Qt's plugin list and an abort; the
    // line names the platform plugins Qt was asked for and does not have.
    // Qt's other messages in that time are held back and passed on by
    // EndWatchingDisplay.
    static void WatchForNoDisplay();
    static void EndWatchingDisplay();

    // The text of the last-resort error box:
    // "Exception <class> in module <program> at <address>.\n<message>[.]"
    static std::string LastResortText(const std::string& className, const std::string& message,
                                      const std::string& programPath);
    // Shows it in a box captioned "Application Error" that has no owner and
    // blocks all of the program's windows.
    static void ShowLastResortBox(const std::string& className, const std::string& message,
                                  const std::string& programPath);
};
