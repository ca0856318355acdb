#include "app/CommandLineHost.h"

#include "images/ResourceFiles.h"
#include "log/LoggingServices.h"
#include "log/UpdateLog.h"
#include "panel/MainComponent.h"
#include "platform/PollSleeper.h"

void CommandLineMessageBoxes::show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    const std::lock_guard<std::mutex> guard (lock);
    fresh.push_back ({ icon, title, message });
    shown = true;
}

std::vector<CommandLineMessageBoxes::Box> CommandLineMessageBoxes::takeNew()
{
    const std::lock_guard<std::mutex> guard (lock);
    auto taken = std::move (fresh);
    fresh.clear();
    return taken;
}

bool CommandLineMessageBoxes::anyShown() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return shown;
}

namespace
{
constexpr int lookEveryMs = 50;

template <typename Control>
Control* findChild (juce::Component& panel, std::function<bool (Control&)> matches)
{
    for (auto* child : panel.getChildren())
        if (auto* c = dynamic_cast<Control*> (child); c != nullptr && matches (*c))
            return c;
    return nullptr;
}

juce::ComboBox* deviceBox (juce::Component& panel, const juce::String& name)
{
    return findChild<juce::ComboBox> (panel, [&] (juce::ComboBox& b) { return b.getName() == name; });
}

juce::TextButton* button (juce::Component& panel, const juce::String& text)
{
    return findChild<juce::TextButton> (panel, [&] (juce::TextButton& b) { return b.getButtonText() == text; });
}

// The byte counter: the one label not attached to a list.
juce::Label* byteCounter (juce::Component& panel)
{
    return findChild<juce::Label> (panel, [] (juce::Label& l) { return l.getAttachedComponent() == nullptr; });
}

bool selectByName (juce::ComboBox& box, const juce::String& name)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == name)
        {
            box.setSelectedItemIndex (i, juce::sendNotification);
            return true;
        }
    return false;
}

juce::String duration (double seconds)
{
    const auto s = static_cast<long> (seconds + 0.5);
    return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
}
} // namespace

struct CommandLineHost::Progress
{
    juce::String activity;
    std::int64_t written = 0, total = 0;
    double firstBytesAt = 0.0; // when the first packet was acknowledged
    std::int64_t bytesAtFirst = 0;
    std::int64_t writtenAtRate = 0;
    double rate = 0.0;
    int lastTenth = -1;
    juce::String lastLine;
};

CommandLineHost::CommandLineHost (MidiPortLayer& m, UpdateLog& l, Output o, const std::atomic<bool>& stop)
    : midi (m), log (l), output (o), stopRequested (stop)
{
}

void CommandLineHost::print (std::FILE* stream, const juce::String& line)
{
    clearLine();
    std::fputs ((line + "\n").toRawUTF8(), stream);
    std::fflush (stream);
}

void CommandLineHost::clearLine()
{
    if (! lineShown)
        return;
    // The last progress line stays on screen above what follows.
    std::fputs ("\n", output.out);
    std::fflush (output.out);
    lineShown = false;
}

void CommandLineHost::printBoxes (int& exitCode)
{
    for (const auto& box : boxes.takeNew())
    {
        const auto line = box.title.isEmpty() ? box.message : box.title + ": " + box.message;
        print (box.icon == juce::MessageBoxIconType::WarningIcon ? output.err : output.out, line);
        if (exitCode < 0)
            exitCode = cli::exitCodeForBox (box.icon, box.title, box.message).value_or (cli::endedWithoutBox);
    }
}

void CommandLineHost::printProgress (Progress& p, bool final)
{
    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    if (p.written > 0 && p.firstBytesAt == 0.0)
    {
        p.firstBytesAt = now;
        p.bytesAtFirst = p.written;
    }

    // Measured when bytes move, so that a wait (the erases, the processed notice) does not
    // drag the figure down.
    if (p.written != p.writtenAtRate)
    {
        const double elapsed = now - p.firstBytesAt;
        p.writtenAtRate = p.written;
        p.rate = p.firstBytesAt > 0.0 && elapsed > 0.2 ? static_cast<double> (p.written - p.bytesAtFirst) / elapsed : p.rate;
    }
    const double rate = p.rate;
    const int percent = p.total > 0 ? static_cast<int> (p.written * 100 / p.total) : 0;
    juce::String line = juce::String (percent).paddedLeft (' ', 3) + "%  " + juce::String (p.written) + "/"
                        + juce::String (p.total) + " bytes";
    if (rate > 0.0)
        line << "  " << juce::String (rate / 1000.0, 1) << " kB/s  "
             << duration (static_cast<double> (p.total - p.written) / rate) << " left";

    if (output.redrawLine)
    {
        const auto full = (p.activity.isEmpty() ? juce::String() : p.activity.paddedRight (' ', 16) + " ") + line;
        if (full != p.lastLine || final)
        {
            std::fputs (("\r" + full + "\033[K").toRawUTF8(), output.out);
            if (final)
                std::fputs ("\n", output.out);
            std::fflush (output.out);
            lineShown = ! final;
            p.lastLine = full;
        }
        return;
    }

    // Plain lines: one at each tenth of the whole.
    const int tenth = percent / 10;
    if (p.written > 0 && tenth != p.lastTenth)
    {
        p.lastTenth = tenth;
        print (output.out, "  " + line);
    }
}

int CommandLineHost::run (const juce::String& inputName, const juce::String& outputName)
{
    LoggingMidiPortLayer loggingMidi (midi, log);
    LoggingMessageBoxes loggingBoxes (boxes, log);
    MillisecondPollSleeper poll;
    const ApplicationResourceFiles resources;
    log.note ("images folder: " + ApplicationResourceFiles::resourcesFolder().getFullPathName());

    int exitCode = -1;
    auto panel = std::make_unique<MainComponent> (UpdaterServices { loggingMidi, loggingBoxes, poll, resources });

    // The panel has checked the images while it was built; any box then was about them, and
    // nothing has been opened yet.
    if (boxes.anyShown())
    {
        printBoxes (exitCode);
        panel.reset();
        log.finish ("the images failed their check; no port was opened");
        return cli::imageCheckFailed;
    }

    auto* in = deviceBox (*panel, "Input Device");
    auto* out = deviceBox (*panel, "Output Device");
    auto* execute = button (*panel, "Execute");
    auto* counter = byteCounter (*panel);
    jassert (in != nullptr && out != nullptr && execute != nullptr && counter != nullptr);

    if (! selectByName (*in, inputName) || ! selectByName (*out, outputName))
    {
        print (output.err, "tarq-update: the port '" + (selectByName (*in, inputName) ? outputName : inputName)
                               + "' is no longer listed");
        panel.reset();
        log.finish ("a chosen port was no longer listed; nothing was sent");
        return cli::portNotOpened;
    }
    log.note ("ports chosen: input \"" + inputName + "\", output \"" + outputName + "\"");

    Progress progress;
    bool pressed = false;
    bool interrupted = false;
    auto* messageManager = juce::MessageManager::getInstance();

    auto refresh = [&] {
        for (const auto& a : log.takeActivityChanges())
        {
            progress.activity = a;
            if (! output.redrawLine)
                print (output.out, a);
        }
        const auto text = counter->getText();
        progress.written = text.upToFirstOccurrenceOf ("/", false, false).getLargeIntValue();
        progress.total = text.fromFirstOccurrenceOf ("/", false, false).getLargeIntValue();
        if (panel->isThreadRunning() || progress.written > 0)
            printProgress (progress, false);
    };

    for (;;)
    {
        // A stop that comes after the box that ended the update changes nothing.
        if (stopRequested.load() && ! (boxes.anyShown() && ! panel->isThreadRunning()))
        {
            interrupted = true;
            break;
        }
        if (! pressed && ! execute->isEnabled())
            break; // no devices in one of the lists; choosePort has already refused that
        if (! pressed)
        {
            execute->triggerClick();
            pressed = true;
        }

        messageManager->runDispatchLoopUntil (lookEveryMs);
        refresh();

        // A box ends the sequence; the thread has then nothing left but to end.
        const bool boxSeen = boxes.anyShown();
        if (boxSeen && ! panel->isThreadRunning())
            break;
        if (! panel->isThreadRunning() && ! out->isEnabled() && ! boxSeen)
        {
            // Started, ended, and said nothing: only a fault of ours can do that.
            messageManager->runDispatchLoopUntil (lookEveryMs);
            if (! boxes.anyShown())
                break;
        }
    }

    // What the update thread posted before it ended (the last byte count) is shown before
    // the box that ended it.
    if (! interrupted)
    {
        messageManager->runDispatchLoopUntil (10);
        refresh();
    }

    // As closing the window: the destructor stops the update thread and closes both ports.
    const bool wasRunning = panel->isThreadRunning();
    panel.reset();

    if (output.redrawLine && lineShown)
        printProgress (progress, true);
    if (interrupted)
    {
        exitCode = cli::interrupted;
        print (output.err, juce::String ("tarq-update: interrupted") + (wasRunning ? "; the update was stopped and the ports closed" : ""));
        log.finish (wasRunning ? "interrupted during the update; the update thread was stopped and the ports closed"
                               : "interrupted before the update started");
        return exitCode;
    }
    printBoxes (exitCode);
    if (exitCode < 0)
    {
        exitCode = cli::endedWithoutBox;
        print (output.err, "tarq-update: the update ended without saying how");
    }
    log.finish (exitCode == cli::completed ? juce::String ("completed, exit code 0")
                                           : "failed, exit code " + juce::String (exitCode));
    return exitCode;
}
