/*
 * Turns the simulated pedal's command line into PedalOptions, and supplies the texts and result
 * files that go with it. Each option with a value is registered with a check, which returns a
 * refusal or an empty string, and with a store, which reads the same text again and relies on the
 * check having passed. Rules that involve several options are tested after parsing, and only while
 * no error has been found, so the first problem is the one reported. One table of fault options
 * serves both for reading rules and for writing them back as text.
 */
#include "sim/PedalOptions.h"

#include "ApplicationInfo.h"
#include "options/OptionParser.h"
#include "sim/ByteLinkOutlets.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace pedalsim
{
namespace
{
// The kinds a fault rule may name, spelled as PedalSimulator::kindName gives them. The refusal in
// readFaultRule() lists the words by hand, so a kind added here must be added there too.
constexpr RequestKind namedKinds[] = { RequestKind::identity, RequestKind::versionUp, RequestKind::erase,
                                       RequestKind::codePacket, RequestKind::processed };

constexpr long maxMilliseconds = 3600000;     // an hour is already far past every wait
constexpr long maxBytesPerSecond = 1000000000;
constexpr long maxCount = std::numeric_limits<int>::max(); // N and TIMES are ints

// Keeps empty parts: "a::b" gives "a", "" and "b", and an empty text gives one empty part. The
// result therefore has at least one element, which lets readFaultRule() use parts[0] without
// looking.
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
    // The size test leaves a bare "0x" to be read as decimal, where the 'x' fails the digit test.
    // "0x65" goes on as "65" in base 16, which is 101.
    const bool isHex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const auto digits = isHex ? text.substr (2) : text;
    if (digits.empty())
        return false;
    // strtoul would skip leading spaces and accept a sign, so each character is tested first. The
    // cast matters because the character tests are undefined for negative char values.
    for (const char c : digits)
        if (! (isHex ? std::isxdigit (static_cast<unsigned char> (c)) : std::isdigit (static_cast<unsigned char> (c))))
            return false;
    // strtoul sets errno on overflow but does not clear it on success, so an older ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    // The base is given outright, so a leading zero does not mean octal: "010" is ten.
    const auto parsed = std::strtoul (digits.c_str(), &end, isHex ? 16 : 10);
    // Two limits: ERANGE is for what unsigned long cannot hold, the comparison for what would not
    // fit the long it is cast to.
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

// Read in both directions: the parser registers an option for each row, and faultRuleOption()
// looks up the name by action. An action without a row can be neither given nor written out.
constexpr RuleOption ruleOptions[] = {
    { "--silent", FaultRule::Action::silent }, { "--late", FaultRule::Action::late },
    { "--status", FaultRule::Action::status }, { "--busy", FaultRule::Action::busy },
    { "--lose", FaultRule::Action::lost },     { "--stall", FaultRule::Action::stall },
};

// The refusal of a number outside low..high, or of text that is no number; "" for a good one.
std::string numberRefusal (const std::string& what, const std::string& text, long low, long high)
{
    long value = 0;
    if (! parseNumber (text, value))
        return "bad number for " + what + ": '" + text + "'";
    // Both ends are allowed. For a range of 0..127, "0x7f" is taken and "0x80", which is 128, is
    // refused.
    if (value < low || value > high)
        return what + " must lie in " + std::to_string (low) + ".." + std::to_string (high) + ": '" + text + "'";
    return {};
}

// A number numberRefusal has taken.
long numberIn (const std::string& text)
{
    // The result of parseNumber() is ignored because the text has been checked already; unchecked
    // text that is no number would come out as 0.
    long value = 0;
    parseNumber (text, value);
    return value;
}

// One fault rule as its option gives it, or the refusal of the text.
struct ReadRule
{
    FaultRule rule;
    // Empty when the rule is good. Otherwise the rule is only filled in up to the point of the
    // refusal and must not be used.
    std::string refusal;
};

// --silent and --lose KIND[:N[:TIMES]]; --late, --busy and --stall KIND:N:MS; --status KIND:N:STATUS
ReadRule readFaultRule (const std::string& option, FaultRule::Action action, const std::string& text)
{
    ReadRule read;
    auto& rule = read.rule;
    const auto refuse = [&read] (std::string why) {
        read.refusal = std::move (why);
        return read;
    };

    const auto parts = split (text, ':');
    // Also true for --lose, which has the same form as --silent: an optional count as the third
    // part. What is neither this nor --status carries a delay in milliseconds.
    const bool silent = action == FaultRule::Action::silent || action == FaultRule::Action::lost;
    const bool timed = action != FaultRule::Action::status && ! silent;
    const auto form = silent ? " KIND[:N[:TIMES]]" : timed ? " KIND:N:MS" : " KIND:N:STATUS";
    // The counted forms may stop after KIND or N, while the others need all three parts. "--late
    // packet:3:250" gives nth 3 and delayMs 250; "--late packet:3" is refused.
    if (silent ? parts.size() > 3 : parts.size() != 3)
        return refuse (option + " takes" + form + ": '" + text + "'");

    rule.action = action;
    const auto* kind = std::find_if (std::begin (namedKinds), std::end (namedKinds),
                                     [&] (RequestKind k) { return parts[0] == PedalSimulator::kindName (k); });
    if (kind == std::end (namedKinds))
        return refuse ("bad KIND for " + option + ": '" + parts[0] + "' (identity, versionup, erase, packet or processed)");
    rule.kind = *kind;

    // N: a number from 1, or '*' for every request of the kind.
    if (parts.size() > 1 && parts[1] == "*")
    {
        // '*' is stored as "from the first request on, without end", since a times of 0 means no
        // limit. The timed and status forms use the same mark.
        rule.nth = 1;
        rule.times = 0;
    }
    else if (parts.size() > 1)
    {
        if (auto why = numberRefusal (option, parts[1], 1, maxCount); ! why.empty())
            return refuse (why);
        rule.nth = static_cast<int> (numberIn (parts[1]));
    }
    // Only the counted forms get here with fewer than three parts; what was left out keeps the
    // rule's defaults.
    if (parts.size() < 3)
        return read;

    const auto& last = parts[2];
    // TIMES has not been read yet, so a 0 here comes from '*', which already covers every request
    // and leaves nothing to count.
    if (silent && rule.times == 0)
        return refuse (option + " takes no TIMES after '*': '" + text + "'");
    const auto lastName = option + (silent ? " TIMES" : timed ? " MS" : " STATUS");
    // Each of the three limits fits an int, so the cast that stores the value loses nothing. The
    // lower limit is 0 for all of them; as TIMES, 0 means every request from N on.
    const long highest = silent ? maxCount : timed ? maxMilliseconds : 255;
    if (auto why = numberRefusal (lastName, last, 0, highest); ! why.empty())
        return refuse (why);
    (silent ? rule.times : timed ? rule.delayMs : rule.status) = static_cast<int> (numberIn (last));
    return read;
}

// Puts the test for a left-out value ahead of the real check, so that it is reported as missing
// and not as a bad number. Option name and check are captured by copy because the returned
// function outlives this call.
OptionParser::Check needingValue (const std::string& option, OptionParser::Check check)
{
    return [option, check] (const std::string& text) {
        return OptionParser::leftOut (text) ? option + " needs a value" : check (text);
    };
}

OptionParser::Check numberCheck (const std::string& option, long low, long high)
{
    return needingValue (option, [=] (const std::string& text) { return numberRefusal (option, text, low, high); });
}

// Reads the whole rule and keeps only the refusal. The store reads the text again with the same
// function, so check and store cannot disagree about what is valid.
OptionParser::Check faultRuleCheck (const std::string& option, FaultRule::Action action)
{
    return needingValue (option, [=] (const std::string& text) { return readFaultRule (option, action, text).refusal; });
}

// Tests only that a name was given. Whether the file can be written shows when
// writeRequestedResults() tries it.
OptionParser::Check fileNameCheck (const std::string& option)
{
    return [option] (const std::string& text) {
        return OptionParser::leftOut (text) ? option + " needs a file name" : std::string();
    };
}
} // namespace

std::optional<PedalOptions> parsePedalOptions (const std::vector<std::string>& args, std::string& error)
{
    PedalOptions options;
    auto& behaviour = options.behaviour;
    OptionParser parser;
    // Wraps a store that cannot fail as a function returning the empty string, which stands for
    // success, as it does in the checks.
    const auto taken = [] (auto store) {
        return [store] (const std::string& text) {
            store (text);
            return std::string();
        };
    };

    parser.addSwitch ("--help,-h", [&] { options.showHelp = true; });
    parser.addSwitch ("--version", [&] { options.showVersion = true; });
    parser.addSwitch ("--normal-mode", [&] { behaviour.versionUpMode = false; });
    parser.addSwitch ("--echo", [&] { behaviour.echoRequests = true; });
    parser.addSwitch ("--noise", [&] { behaviour.noiseBetweenReplies = true; });
    parser.addSwitch ("--exit-after-update", [&] { options.exitAfterUpdate = true; });
    parser.addSwitch ("--bridge-model", [&] { options.bridgeModel = true; });

    parser.addValue ("--model-code", numberCheck ("--model-code", 0, 127),
                     taken ([&] (const std::string& t) { behaviour.modelCode = static_cast<std::uint8_t> (numberIn (t)); }));
    parser.addValue ("--reply-delay", numberCheck ("--reply-delay", 0, maxMilliseconds),
                     taken ([&] (const std::string& t) { behaviour.replyDelayMs = static_cast<int> (numberIn (t)); }));
    parser.addValue ("--link-speed", numberCheck ("--link-speed", 1, maxBytesPerSecond),
                     taken ([&] (const std::string& t) { behaviour.linkBytesPerSecond = static_cast<double> (numberIn (t)); }));
    parser.addValue ("--byte-link", numberCheck ("--byte-link", 1, maxBytesPerSecond),
                     taken ([&] (const std::string& t) { options.byteLinkBytesPerSecond = static_cast<double> (numberIn (t)); }));
    for (const auto& r : ruleOptions)
    {
        const std::string name = r.name;
        const auto action = r.action;
        // name and action are copied because they end with each pass of the loop, while the
        // function runs later, inside parse(). behaviour can be held by reference since it
        // outlives the parser's work. Each use of an option appends a rule, so an option may be
        // given several times.
        parser.addValue (name, faultRuleCheck (name, action), taken ([&, name, action] (const std::string& t) {
                             behaviour.faults.push_back (readFaultRule (name, action, t).rule);
                         }));
    }
    parser.addValue ("--capture", fileNameCheck ("--capture"), taken ([&] (const std::string& t) { options.capturePath = t; }));
    parser.addValue ("--flash-dump", fileNameCheck ("--flash-dump"),
                     taken ([&] (const std::string& t) { options.flashDumpPath = t; }));

    error = parser.parse (args);
    // A word that belongs to no option is reported only when the options themselves were good, and
    // only the first such word is named.
    if (const auto others = parser.otherWords(); error.empty() && ! others.empty())
        error = OptionParser::refusalOfOtherWord (others.front());
    // The number check takes rates from 1 up, so a rate above 0 means that --byte-link was given.
    if (error.empty() && options.bridgeModel && options.byteLinkBytesPerSecond <= 0.0)
        error = "--bridge-model needs --byte-link";
    // Both would charge the transfer time: the byte link takes it, --link-speed adds it again.
    if (error.empty() && options.byteLinkBytesPerSecond > 0.0 && behaviour.linkBytesPerSecond > 0.0)
        error = "--link-speed and --byte-link cannot be combined";
    // Asked only when the option is used, so the other options work on a system without a byte
    // link.
    if (error.empty() && options.byteLinkBytesPerSecond > 0.0)
        if (const auto why = pedalsim::byteLinkUnavailable())
            error = "--byte-link cannot be used on this system: " + *why;
    if (! error.empty())
        return std::nullopt;
    return options;
}

// Gives a rule in the form its option takes: a late rule for packets with nth 3 and a delay of 250
// becomes "--late packet:3:250".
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
    // The count is written even when it is the default, so a rule given as "--silent erase" comes
    // back as "--silent erase:1:1".
    if (countsTimes)
        return text + ":" + std::to_string (rule.times);
    return text + ":" + std::to_string (rule.action == FaultRule::Action::status ? rule.status : rule.delayMs);
}

bool writeRequestedResults (const PedalSimulator& pedal, const PedalOptions& options, std::ostream& report)
{
    bool allWritten = true;
    // Reports each file and remembers a failure without stopping, so the flash dump is still tried
    // when the capture could not be written. With no file requested nothing is reported and the
    // result is true.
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

// Two programs share this text. updaterWindow chooses the introduction and the wording for
// --exit-after-update, and adds the byte-link options, which are listed only for the program with
// the window.
std::string pedalOptionsUsage (const std::string& programName, bool updaterWindow)
{
    const std::string byteLink = updaterWindow ? R"(  --byte-link BYTES_PER_S
                          the updater's output reaches the pedal as bytes over a
                          link this fast, taken apart into messages as the
                          pedal's MIDI input does (3125 is 5-pin MIDI, 50000
                          about USB-MIDI)
  --bridge-model          with --byte-link: each message goes out in one write
                          without waiting for room, and what does not fit the
                          4096-byte buffer is lost, as by a send that does not
                          wait for the device
)" : "";
    const std::string exitAfterUpdate = updaterWindow
        ? "  --exit-after-update     taken as tarq-pedal-sim takes it, and ignored: the\n"
          "                          window stays open until it is closed\n"
        : "  --exit-after-update     end once the processed notice has been answered\n";
    const std::string what = updaterWindow
        ? R"(Opens the updater's window, "TARQ Effector System Updater", with a simulated
pedal plugged in as the MIDI device "Simulated Pedal": choose it as input and
output and press "Execute" to watch a whole update without the pedal. The pedal
answers like the real one in its version-up mode, keeps a model of its 4 MiB
flash and records what it receives; the options below change how it behaves.
)"
        : R"(A simulated pedal on this machine's MIDI service, as the MIDI ports "Simulated
Pedal": answers the updater's SysEx requests like the pedal in its version-up
mode, keeps a model of its 4 MiB flash and records what it receives.
)";
    // The raw strings print exactly as laid out here, line breaks and indentation included. The
    // introduction ends with a line break and the next literal begins with one, which makes the
    // blank line before the options. Each inserted piece ends its own last line, so an empty
    // byteLink leaves no gap.
    return "Usage: " + programName + " [options]\n\n" + what + R"(
  --model-code N          model code in the identity and status replies, 0..127
                          (default 0x65)
  --normal-mode           the pedal is not in its version-up mode: the
                          version-up request gets status 11
  --echo                  loop every received message straight back (a MIDI
                          loop)
  --noise                 send stray and malformed messages before every reply
  --reply-delay MS        take MS milliseconds over every request, one after
                          another, before answering
  --link-speed BYTES_PER_S
                          answer only after the request could have crossed a
                          link this fast
)" + byteLink + R"(  --silent KIND[:N[:TIMES]]
                          give no answer to the Nth request of KIND (default 1),
                          TIMES times (default 1, 0 = every one from N on); for
                          packets: the first TIMES sends of the Nth distinct
                          packet
  --late KIND:N:MS        answer the Nth request of KIND MS milliseconds late;
                          later answers overtake it (no MIDI cable does that:
                          see --busy for a slow pedal)
  --status KIND:N:STATUS  answer the Nth request of KIND with STATUS (0..255)
                          instead
  --busy KIND:N:MS        take MS milliseconds over the Nth request of KIND;
                          every request behind it waits, so the answers stay in
                          order (a slow pedal)
  --lose KIND[:N[:TIMES]]
                          the Nth request of KIND is lost on the way: no effect,
                          no answer
  --stall KIND:N:MS       the updater's input stalls for MS from the answer to
                          the Nth request of KIND: that answer and every one due
                          meanwhile arrive together
  --capture FILE.syx      write every received SysEx message to FILE.syx at the
                          end
  --flash-dump FILE       write the 4 MiB flash to FILE at the end
)" + exitAfterUpdate + R"(  --help, -h              show this text
  --version               show the version

KIND is identity, versionup, erase, packet or processed. N may be '*' for every
request of the kind. Numbers are decimal or 0x hexadecimal. A resent packet
(same address as the packet before it) counts as the same packet.
)";
}

// The refusals made above have neither the program's name nor a final line break, so both are
// added here.
std::string optionsRefusal (const std::string& programName, const std::string& error)
{
    return programName + ": " + error + "\nTry '" + programName + " --help'.\n";
}

std::string versionLine (const std::string& programName)
{
    return programName + " " + applicationInfo::version + "\n";
}
} // namespace pedalsim
