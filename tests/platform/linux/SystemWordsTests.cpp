// What the programs say of the computer's hold on Linux: only what the logind block lock holds
// (sleep, shutdown, idle and the lid switch), the same for every program, and that a logout is
// not held.

#include "platform/SystemWords.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
bool says (const std::string& text, const std::string& words) { return text.find (words) != std::string::npos; }

TEST (SystemWords, the_hold_says_what_the_logind_lock_holds_and_what_it_does_not)
{
    for (const bool hasWindow : { true, false })
    {
        const auto held = systemwords::computerHeld (hasWindow);
        SCOPED_TRACE (held);
        EXPECT_TRUE (says (held, "the computer is kept awake until the update ends"));
        EXPECT_TRUE (says (held, "sleep, idle suspend, shutdown and a closed lid wait for it"));
        EXPECT_TRUE (says (held, "a logout does not")) << "logind has no lock on a logout";
        EXPECT_EQ (held, systemwords::computerHeld (! hasWindow)) << "one lock for every program";

        const auto help = systemwords::holdHelp (hasWindow);
        EXPECT_TRUE (says (help, "logind inhibitor lock"));
        EXPECT_TRUE (says (help, "systemd-inhibit --list"));
        EXPECT_TRUE (says (help, "A logout is not held"));
        for (const auto& text : { held, help, systemwords::computerNotHeld ("no system bus", hasWindow) })
            for (const auto* other : { "powercfg", "Sleep,", "power button", "idle sleep is held off" })
                EXPECT_FALSE (says (text, other)) << "another system's words: " << other;
    }
}
} // namespace
