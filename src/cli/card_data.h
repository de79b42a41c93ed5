#pragma once
// The data a card is filled with, shared by the commands that read cards: the options
// --data FILE, --set NAME and --strict, the data sets they choose (by default those of the
// card's sample data file beside it) and the fill with its messages on standard error.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "card/json.h"
#include "card/fill/sample_data.h"
#include "card_check.h"
#include "commands.h"

struct DataOptions {
    std::optional<std::string> file; // --data; else the card's sample data file, if any
    std::optional<std::string> set;  // --set; else every set (validate) or the first
    bool strict = false;             // --strict
};

// The lines the usage texts show for the data options.
inline constexpr const char* kDataOptionsUsage =
    "  --data FILE  data sets to fill the card with (default: NAME.data.json beside NAME.json)\n"
    "  --set NAME   the data set to use (default: the first)\n"
    "  --strict     a placeholder the data has no value for is an error, not a warning\n";

// Takes the data option at args[i] and its value (advancing i). False when args[i] is no
// data option; error is set when its value is missing.
bool takeDataOption(const CommandArgs& args, std::size_t& i, DataOptions& options,
                    std::string* error);

// The data sets a card is filled with: those of --data, else of the card's sample data file,
// else one unnamed empty set (a card without placeholders needs no data). With --set only
// that one, and without allSets only the first. On failure the reason is printed and
// *exitCode set (kExitUsage: unreadable file or no such set; kExitInvalid: no data sets).
std::optional<std::vector<DataSet>> chooseDataSets(const std::string& cardPath,
                                                   const DataOptions& options, bool allSets,
                                                   int* exitCode);

// How messages name a card filled with a set: "FILE[SET]", or "FILE" for the unnamed set.
std::string dataLabel(const std::string& cardPath, const DataSet& set);

// The card filled with the set's data. Every warning and error is printed as
// "LABEL: warning: PATH: MESSAGE"; with an error there is no card.
std::optional<Json> fillCardWith(const std::string& label, const Json& card, const DataSet& set,
                                 const DataOptions& options);

// Fills the card with its data sets (every one, or only the first) and reads each filled
// card as the preview does, handing the readable ones to use with their label. Every
// message names the set.
InputVerdict
checkWithData(const std::string& cardPath, const Json& card, const DataOptions& options,
              bool allSets,
              const std::function<void(const std::string& label, const Json& filled)>& use);

// For the commands that use one card: the card filled with the set --set names, else the
// first. Nothing after printing why, with *exitCode set.
std::optional<Json> fillOneCard(const std::string& cardPath, const Json& card,
                                const DataOptions& options, int* exitCode);
