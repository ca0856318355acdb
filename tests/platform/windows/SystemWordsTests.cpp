// What the programs say of the computer's hold on Windows: only what Windows does. Idle sleep is
// held off; Sleep, the power button and a closed lid are not, for any program; a logout or
// shutdown asks first only where the program has a window that can refuse it.

#include "platform/SystemWords.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
bool says (const std::string& text, const std::string& words) { return text.find (words) != std::string::npos; }

TEST (SystemWords, the_hold_says_what_windows_holds_and_what_it_does_not)
{
    struct Case
    {
        bool hasWindow;
        std::string text;
    };
    for (const bool hasWindow : { true, false })
        for (const auto& c : { Case { hasWindow, systemwords::computerHeld (hasWindow) },
                               Case { hasWindow, systemwords::holdHelp (hasWindow) },
                               Case { hasWindow, systemwords::computerNotHeld ("why", hasWindow) } })
        {
            SCOPED_TRACE ((c.hasWindow ? "window: " : "terminal: ") + c.text);
            EXPECT_TRUE (says (c.text, "idle sleep")) << "what is held, by its name";
            EXPECT_TRUE (says (c.text, "lid open")) << "what the person must still do";
            for (const auto* promise : { "wait for it", "kept awake", "logind", "shutdown and a closed lid wait" })
                EXPECT_FALSE (says (c.text, promise)) << "a promise Windows does not keep: " << promise;
        }

    const auto window = systemwords::computerHeld (true);
    EXPECT_TRUE (says (window, "a shutdown or logout asks first"));
    EXPECT_TRUE (says (window, "keep the lid open and do not choose Sleep until the update ends"));
    const auto terminal = systemwords::computerHeld (false);
    EXPECT_FALSE (says (terminal, "asks first")) << "Windows ends a program without a window unasked";
    EXPECT_TRUE (says (terminal, "a logout and a shutdown are not held"));
    EXPECT_TRUE (says (terminal, "do not choose Sleep, log out or shut down until the update ends"));

    EXPECT_TRUE (says (systemwords::holdHelp (true), "powercfg /requests"));
    EXPECT_TRUE (says (systemwords::holdHelp (false), "cannot hold a logout or shutdown"));
    EXPECT_FALSE (says (systemwords::holdHelp (false), "asks whether"));
}
} // namespace
