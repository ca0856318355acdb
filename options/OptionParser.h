#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

// tarq-update's and the simulated pedal's command lines, read by CLI11 but refused in the
// programs' own one-line words: CLI11 puts the option's name before a validator's message and
// words its other errors its own way.
//
// Every option's validator and callback run as the option is read, so the first mistake on the
// line is the one reported and repeated options (the pedal's fault rules) keep their order.
class OptionParser
{
public:
    // Says why a value is refused, or returns "" for one that is taken.
    using Check = std::function<std::string (const std::string& value)>;

    OptionParser()
    {
        app.set_help_flag(); // --help is the programs' own switch, shown with their own text
        app.allow_extras();  // words that are no option are refused by the caller, in order
    }

    OptionParser (const OptionParser&) = delete; // the validators hold on to this parser
    OptionParser& operator= (const OptionParser&) = delete;

    // A switch: "--name" alone ("--name,-n" for a short name too). CLI11 gives a bare switch
    // as "true" and --name=value as the value, so a value is refused, all but "true".
    void addSwitch (const std::string& names, std::function<void()> given)
    {
        const auto noValue = [name = names.substr (0, names.find (','))] (const std::string& value) {
            return value == "true" ? std::string() : name + " takes no value";
        };
        app.add_option (names, [given] (const CLI::results_t&) { given(); return true; })
            ->expected (0)
            ->check (keepingRefusal (noValue))
            ->trigger_on_parse();
    }

    // An option with one value, "--name value" or "--name=value". The value passes check,
    // then goes to take, which may still refuse it (e.g. an option given twice). check is also
    // asked about "" when the value is left out at the end of the line.
    void addValue (const std::string& name, Check check, Check take)
    {
        app.add_option (name,
                        [this, take] (const CLI::results_t& given) {
                            refusal = take (given.empty() ? std::string() : given.front());
                            return refusal.empty();
                        })
            ->check (keepingRefusal (std::move (check)))
            ->trigger_on_parse();
    }

    // Reads the arguments after the program name; returns why they are refused, or "".
    std::string parse (const std::vector<std::string>& args)
    {
        refusal.clear();
        try
        {
            app.parse (std::vector<std::string> (args.rbegin(), args.rend())); // CLI11 reads from the back
        }
        catch (const CLI::ArgumentMismatch& e)
        {
            // Only a value left out at the end: the last word is its option, as --name or --name=.
            const auto& last = args.empty() ? std::string() : args.back();
            if (auto* option = app.get_option_no_throw (last.substr (0, last.find ('='))))
                if (auto* validator = firstValidatorOf (*option))
                {
                    std::string nothing;
                    if (auto why = (*validator) (nothing); ! why.empty())
                        return why;
                }
            return e.what();
        }
        catch (const CLI::ParseError& e)
        {
            return refusal.empty() ? std::string (e.what()) : refusal;
        }
        return {};
    }

    // The words that are none of the options, in the order given; while parsing, those so far.
    std::vector<std::string> otherWords() const { return app.remaining(); }
    std::size_t otherWordCount() const { return app.remaining_size(); }

    // Whether a value was left out: CLI11 takes the next word as the value of --name and of
    // --name= even when that word is another option.
    static bool leftOut (const std::string& value) { return value.empty() || value.rfind ("--", 0) == 0; }

    // Why a word that is none of the options is refused.
    static std::string refusalOfOtherWord (const std::string& word)
    {
        return (! word.empty() && word[0] == '-' ? "unknown option '" : "unexpected argument '") + word + "'";
    }

private:
    CLI::Validator keepingRefusal (Check check)
    {
        return CLI::Validator ([this, check = std::move (check)] (std::string& value) { return refusal = check (value); }, "");
    }

    static CLI::Validator* firstValidatorOf (CLI::Option& option)
    {
        try
        {
            return option.get_validator();
        }
        catch (const CLI::OptionNotFound&)
        {
            return nullptr;
        }
    }

    CLI::App app;
    std::string refusal; // the last check's or take's words, kept as they are
};
