#pragma once

#include <cstdint>
#include <string>

// Every property that makes up the game's state, read off at one moment.
struct BoardSnapshot {
    bool timerEnabled = false;
    std::uint32_t timerInterval = 0;
    bool getEnabled = false;
    std::string getCaption;
    int getLeft = 0;
    int getTop = 0;
    bool imageEnabled = false;
    int imageLeft = 0;
    int imageTop = 0;
    bool pauseEnabled = false;

    bool operator==(const BoardSnapshot&) const = default;
};
