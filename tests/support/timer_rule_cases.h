#pragma once

#include <cstdint>
#include <vector>

// Scripts of settings made to a jump timer at given moments, with the
// moments its ticks must come at.  The same scripts run against the virtual
// timer of the windowless game and against the real timer of the window, so
// that both keep one set of rules.
struct TimerAction {
    std::uint32_t at;  // ms from the script's start
    enum Kind { Enable, Disable, SetInterval } kind;
    std::uint32_t interval = 0;
};

struct TimerRuleCase {
    const char* name;
    std::uint32_t startInterval;  // set while the timer is stopped, before the start
    std::vector<TimerAction> actions;
    std::uint32_t end;            // how long the script runs
    std::vector<std::uint32_t> ticks;
};

inline const std::vector<TimerRuleCase>& TimerRuleCases()
{
    using A = TimerAction;
    static const std::vector<TimerRuleCase> cases = {
        {"first tick one interval after the start", 300,
         {{0, A::Enable}}, 1000, {300, 600, 900}},
        {"a new interval restarts the wait from the change", 1000,
         {{0, A::Enable}, {1400, A::SetInterval, 300}}, 2100, {1000, 1700, 2000}},
        {"the value in force changes nothing", 1000,
         {{0, A::Enable}, {400, A::Enable}, {500, A::SetInterval, 1000}}, 2100, {1000, 2000}},
        {"stopped, nothing ticks; started again, one full interval", 600,
         {{0, A::Enable}, {700, A::Disable}, {1000, A::Enable}}, 2300, {600, 1600, 2200}},
        {"a new interval on a stopped timer leaves it stopped", 1000,
         {{100, A::SetInterval, 300}}, 1200, {}},
    };
    return cases;
}
