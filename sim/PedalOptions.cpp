#include "sim/PedalOptions.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace pedalsim
{
namespace
{
constexpr RequestKind namedKinds[] = { RequestKind::identity, RequestKind::versionUp, RequestKind::erase,
                                       RequestKind::codePacket, RequestKind::processed };

constexpr long maxMilliseconds = 3600000;     // an hour is already far past every wait
constexpr long maxBytesPerSecond = 1000000000;

std::vector<std::string> split (const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;)
    {
        const auto end = text.find (separator, start);
        parts.push_back (text.substr (start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// A whole decimal or 0x-hexadecimal number, without sign or trailing text.
bool parseNumber (const std::string& text, long& value)
{
    const bool isHex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const auto digits = isHex ? text.substr (2) : text;
    if (digits.empty())
        return false;
    for (const char c : digits)
        if (! (isHex ? std::isxdigit (static_cast<unsigned char> (c)) : std::isdigit (static_cast<unsigned char> (c))))
            return false;
    errno = 0;
    char* end = nullptr;
    const auto parsed = std::strtoul (digits.c_str(), &end, isHex ? 16 : 10);
    if (errno == ERANGE || parsed > static_cast<unsigned long> (std::numeric_limits<long>::max()))
        return false;
    value = static_cast<long> (parsed);
    return true;
}

struct RuleOption
{
    const char* name;
    FaultRule::Action action;
};

constexpr RuleOption ruleOptions[] = {
    { "--silent", FaultRule::Action::silent }, { "--late", FaultRule::Action::late },
    { "--status", FaultRule::Action::status }, { "--busy", FaultRule::Action::busy },
    { "--lose", FaultRule::Action::lost },     { "--stall", FaultRule::Action::stall },
};

const RuleOption* ruleOptionNamed (const std::string& option)
{
    for (const auto& r : ruleOptions)
        if (option == r.name)
            return &r;
    return nullptr;
}

class Parser
{
public:
    explicit Parser (std::string& e) : error (e) {}

    bool number (const std::string& option, const std::string& text, long low, long high, long& value)
    {
        if (! parseNumber (text, value))
            return fail ("bad number for " + option + ": '" + text + "'");
        if (value < low || value > high)
            return fail (option + " must lie in " + std::to_string (low) + ".." + std::to_string (high) + ": '" + text + "'");
        return true;
    }

    bool kind (const std::string& option, const std::string& text, RequestKind& result)
    {
        for (const auto k : namedKinds)
            if (text == PedalSimulator::kindName (k))
            {
                result = k;
                return true;
            }
        return fail ("bad KIND for " + option + ": '" + text + "' (identity, versionup, erase, packet or processed)");
    }

    // N of a rule: a number from 1, or '*' for every request of the kind.
    bool nth (const std::string& option, const std::string& text, FaultRule& rule)
    {
        if (text == "*")
        {
            rule.nth = 1;
            rule.times = 0;
            return true;
        }
        long value = 0;
        if (! number (option, text, 1, std::numeric_limits<int>::max(), value))
            return false;
        rule.nth = static_cast<int> (value);
        return true;
    }

    // --silent and --lose KIND[:N[:TIMES]]; --late, --busy and --stall KIND:N:MS; --status KIND:N:STATUS
    bool rule (const std::string& option, const std::string& text, FaultRule::Action action, FaultRule& rule)
    {
        const auto parts = split (text, ':');
        const bool silent = action == FaultRule::Action::silent || action == FaultRule::Action::lost;
        const bool timed = action != FaultRule::Action::status && ! silent;
        const auto form = silent ? " KIND[:N[:TIMES]]" : timed ? " KIND:N:MS" : " KIND:N:STATUS";
        if (silent ? parts.size() > 3 : parts.size() != 3)
            return fail (option + " takes" + form + ": '" + text + "'");

        rule = {};
        rule.action = action;
        if (! kind (option, parts[0], rule.kind))
            return false;
        if (parts.size() > 1 && ! nth (option, parts[1], rule))
            return false;
        if (parts.size() < 3)
            return true;

        long value = 0;
        if (silent)
        {
            if (rule.times == 0)
                return fail (option + " takes no TIMES after '*': '" + text + "'");
            if (! number (option + " TIMES", parts[2], 0, std::numeric_limits<int>::max(), value))
                return false;
            rule.times = static_cast<int> (value);
        }
        else if (timed)
        {
            if (! number (option + " MS", parts[2], 0, maxMilliseconds, value))
                return false;
            rule.delayMs = static_cast<int> (value);
        }
        else
        {
            if (! number (option + " STATUS", parts[2], 0, 255, value))
                return false;
            rule.status = static_cast<int> (value);
        }
        return true;
    }

    bool fail (std::string message)
    {
        error = std::move (message);
        return false;
    }

private:
    std::string& error;
};
} // namespace

std::optional<PedalOptions> parsePedalOptions (const std::vector<std::string>& args, std::string& error)
{
    PedalOptions options;
    Parser parser (error);

    for (size_t i = 0; i < args.size(); ++i)
    {
        auto option = args[i];
        std::optional<std::string> attached;
        if (const auto equals = option.find ('='); option.rfind ("--", 0) == 0 && equals != std::string::npos)
        {
            attached = option.substr (equals + 1);
            option.resize (equals);
        }

        const auto takesNoValue = [&]
        {
            if (attached)
                return parser.fail (option + " takes no value");
            return true;
        };
        std::string value;
        const auto takeValue = [&]
        {
            if (attached)
                value = *attached;
            else if (i + 1 < args.size())
                value = args[++i];
            else
                return parser.fail (option + " needs a value");
            return true;
        };

        long number = 0;
        FaultRule rule;
        bool ok = true;
        if (option == "--help" || option == "-h")
        {
            ok = takesNoValue();
            options.showHelp = true;
        }
        else if (option == "--normal-mode")
        {
            ok = takesNoValue();
            options.behaviour.versionUpMode = false;
        }
        else if (option == "--echo")
        {
            ok = takesNoValue();
            options.behaviour.echoRequests = true;
        }
        else if (option == "--noise")
        {
            ok = takesNoValue();
            options.behaviour.noiseBetweenReplies = true;
        }
        else if (option == "--exit-after-update")
        {
            ok = takesNoValue();
            options.exitAfterUpdate = true;
        }
        else if (option == "--model-code")
        {
            ok = takeValue() && parser.number (option, value, 0, 127, number);
            options.behaviour.modelCode = static_cast<std::uint8_t> (number);
        }
        else if (option == "--reply-delay")
        {
            ok = takeValue() && parser.number (option, value, 0, maxMilliseconds, number);
            options.behaviour.replyDelayMs = static_cast<int> (number);
        }
        else if (option == "--link-speed")
        {
            ok = takeValue() && parser.number (option, value, 1, maxBytesPerSecond, number);
            options.behaviour.linkBytesPerSecond = static_cast<double> (number);
        }
        else if (option == "--byte-link")
        {
            ok = takeValue() && parser.number (option, value, 1, maxBytesPerSecond, number);
            options.byteLinkBytesPerSecond = static_cast<double> (number);
        }
        else if (option == "--bridge-model")
        {
            ok = takesNoValue();
            options.bridgeModel = true;
        }
        else if (const auto* named = ruleOptionNamed (option))
        {
            ok = takeValue() && parser.rule (option, value, named->action, rule);
            if (ok)
                options.behaviour.faults.push_back (rule);
        }
        else if (option == "--capture" || option == "--flash-dump")
        {
            ok = takeValue();
            if (ok && value.empty())
                ok = parser.fail (option + " needs a file name");
            (option == "--capture" ? options.capturePath : options.flashDumpPath) = value;
        }
        else if (option.rfind ("-", 0) == 0)
        {
            ok = parser.fail ("unknown option '" + option + "'");
        }
        else
        {
            ok = parser.fail ("unexpected argument '" + option + "'");
        }

        if (! ok)
            return std::nullopt;
    }

    if (options.bridgeModel && options.byteLinkBytesPerSecond <= 0.0)
    {
        parser.fail ("--bridge-model needs --byte-link");
        return std::nullopt;
    }
    // Both would charge the transfer time: the byte link takes it, --link-speed adds it again.
    if (options.byteLinkBytesPerSecond > 0.0 && options.behaviour.linkBytesPerSecond > 0.0)
    {
        parser.fail ("--link-speed and --byte-link cannot be combined");
        return std::nullopt;
    }
    return options;
}

std::string faultRuleOption (const FaultRule& rule)
{
    std::string text;
    for (const auto& r : ruleOptions)
        if (r.action == rule.action)
            text = std::string (r.name) + " " + PedalSimulator::kindName (rule.kind) + ":";
    const bool countsTimes = rule.action == FaultRule::Action::silent || rule.action == FaultRule::Action::lost;
    if (rule.times == 0)
        return text + "*" + (countsTimes ? "" : ":" + std::to_string (rule.action == FaultRule::Action::status ? rule.status : rule.delayMs));
    text += std::to_string (rule.nth);
    if (countsTimes)
        return text + ":" + std::to_string (rule.times);
    return text + ":" + std::to_string (rule.action == FaultRule::Action::status ? rule.status : rule.delayMs);
}

bool writeRequestedResults (const PedalSimulator& pedal, const PedalOptions& options, std::ostream& report)
{
    bool allWritten = true;
    auto say = [&] (const char* what, const std::string& path, bool written) {
        report << what << (written ? " written to " : " could NOT be written to ") << path << std::endl;
        allWritten = allWritten && written;
    };
    if (! options.capturePath.empty())
        say ("capture", options.capturePath, pedal.writeCapture (options.capturePath));
    if (! options.flashDumpPath.empty())
        say ("flash dump", options.flashDumpPath, pedal.writeFlash (options.flashDumpPath));
    return allWritten;
}

std::string pedalOptionsUsage (const std::string& programName, bool byteLinkOptions)
{
    const std::string byteLink = byteLinkOptions ? R"(  --byte-link BYTES_PER_S  the updater's output reaches the pedal as bytes over a link this fast,
                          taken apart into messages as the pedal's MIDI input does (3125 is
                          5-pin MIDI, 50000 about USB-MIDI)
  --bridge-model          with --byte-link: each message goes out in one write without waiting
                          for room, and what does not fit the 4096-byte buffer is lost (the old
                          sequencer path to a sound card)
)" : "";
    return "Usage: " + programName + R"( [options]

A simulated pedal: answers the updater's SysEx requests like the pedal in its version-up mode,
keeps a model of its 4 MiB flash and records what it receives.

  --model-code N          model code in the identity and status replies, 0..127 (default 0x65)
  --normal-mode           the pedal is not in its version-up mode: the version-up request gets status 11
  --echo                  loop every received message straight back (a MIDI loop)
  --noise                 send stray and malformed messages before every reply
  --reply-delay MS        take MS milliseconds over every request, one after another, before answering
  --link-speed BYTES_PER_S  answer only after the request could have crossed a link this fast
)" + byteLink + R"(  --silent KIND[:N[:TIMES]] give no answer to the Nth request of KIND (default 1), TIMES times
                          (default 1, 0 = every one from N on); for packets: the first TIMES sends
                          of the Nth distinct packet
  --late KIND:N:MS        answer the Nth request of KIND MS milliseconds late; later answers
                          overtake it (no MIDI cable does that: see --busy for a slow pedal)
  --status KIND:N:STATUS  answer the Nth request of KIND with STATUS (0..255) instead
  --busy KIND:N:MS        take MS milliseconds over the Nth request of KIND; every request behind
                          it waits, so the answers stay in order (a slow pedal)
  --lose KIND[:N[:TIMES]] the Nth request of KIND is lost on the way: no effect, no answer
  --stall KIND:N:MS       the updater's input stalls for MS from the answer to the Nth request of
                          KIND: that answer and every one due meanwhile arrive together
  --capture FILE.syx      write every received SysEx message to FILE.syx at the end
  --flash-dump FILE       write the 4 MiB flash to FILE at the end
  --exit-after-update     end once the processed notice has been answered
  --help                  show this text

KIND is identity, versionup, erase, packet or processed. N may be '*' for every request of the
kind. Numbers are decimal or 0x hexadecimal. A resent packet (same address as the packet before
it) counts as the same packet.
)";
}
} // namespace pedalsim
