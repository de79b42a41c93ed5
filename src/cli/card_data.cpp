/*
 * Implements the data options shared by the card commands. checkWithData and fillOneCard first
 * call chooseDataSets, which picks the data file, reads its sets and narrows them by --set and
 * allSets. Each chosen set then goes through fillCardWith, which prints the fill's diagnostics.
 * checkWithData also reads each filled card with checkCard.
 */
#include "card_data.h"

#include <filesystem>

#include "card/card_error.h"
#include "card/fill/fill.h"
#include "card_check.h"
#include "cli_io.h"

bool takeDataOption(const CommandArgs& args, std::size_t& i, DataOptions& options,
                    std::string* error) {
    const std::string& arg = args[i];
    if (arg == "--strict") {
        options.strict = true;
        return true;
    }
    if (arg != "--data" && arg != "--set") {
        return false;
    }
    // Returns true with error set and i unchanged; e.g. args ["--data"] at i = 0 gives "--data
    // needs a value".
    if (i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return true;
    }
    (arg == "--data" ? options.file : options.set) = args[++i];
    return true;
}

std::optional<std::vector<DataSet>> chooseDataSets(const std::string& cardPath,
                                                   const DataOptions& options, bool allSets,
                                                   int* exitCode) {
    std::optional<std::string> file = options.file;
    // Standard input has no file beside it. The error_code overload makes a filesystem failure
    // count as no sample file instead of throwing.
    if (!file && cardPath != "-") {
        std::error_code ignored;
        const std::string beside = sampleDataPath(cardPath);
        if (std::filesystem::exists(beside, ignored)) {
            file = beside;
        }
    }
    std::vector<DataSet> sets;
    if (file) {
        const std::optional<Json> document = readJsonFile(*file, exitCode);
        // readJsonFile has already printed the reason and set *exitCode.
        if (!document) {
            return std::nullopt;
        }
        try {
            sets = readDataSets(*document);
        } catch (const CardError& error) {
            errorLine(*file + ": error: " + error.path() + ": " + error.message());
            *exitCode = kExitInvalid;
            return std::nullopt;
        }
    }
    if (options.set) {
        // On duplicate names the first match wins. Without a data file, sets is empty here, so
        // --set always fails with the hint to give --data.
        for (auto& set : sets) {
            if (set.name == *options.set) {
                return std::vector<DataSet>{std::move(set)};
            }
        }
        std::string names;
        for (const auto& set : sets) {
            names += (names.empty() ? "" : ", ") + set.name;
        }
        errorLine("hv-card: no data set \"" + *options.set + "\"" +
                  (file ? " in " + *file + (names.empty() ? "" : " (its sets: " + names + ")")
                        : std::string(" (no data file: give one with --data)")));
        *exitCode = kExitUsage;
        return std::nullopt;
    }
    if (sets.empty()) {
        sets.push_back(DataSet{std::string(), Json::object()});
    }
    if (!allSets) {
        // sets is never empty here, so this only drops the sets after the first.
        sets.resize(1);
    }
    return sets;
}

std::string dataLabel(const std::string& cardPath, const DataSet& set) {
    return set.name.empty() ? cardPath : cardPath + "[" + set.name + "]";
}

std::optional<Json> fillCardWith(const std::string& label, const Json& card, const DataSet& set,
                                 const DataOptions& options) {
    cardfill::Options fillOptions;
    fillOptions.strict = options.strict;
    cardfill::Filled filled = cardfill::fill(card, set.data, fillOptions);
    for (const auto& diagnostic : filled.diagnostics) {
        const bool error = diagnostic.severity == cardfill::Diagnostic::Severity::error;
        errorLine(label + (error ? ": error: " : ": warning: ") + diagnostic.text());
    }
    // Warnings alone still give a card; only an error drops it.
    if (filled.hasErrors()) {
        return std::nullopt;
    }
    return std::move(filled.card);
}

InputVerdict
checkWithData(const std::string& cardPath, const Json& card, const DataOptions& options,
              bool allSets,
              const std::function<void(const std::string& label, const Json& filled)>& use) {
    int exitCode = kExitOk;
    const auto sets = chooseDataSets(cardPath, options, allSets, &exitCode);
    if (!sets) {
        // kExitUsage maps to unreadable, and any other failure maps to invalid.
        return exitCode == kExitUsage ? InputVerdict::unreadable : InputVerdict::invalid;
    }
    InputVerdict verdict = InputVerdict::valid;
    for (const auto& set : *sets) {
        const std::string label = dataLabel(cardPath, set);
        const std::optional<Json> filled = fillCardWith(label, card, set, options);
        if (!filled || !checkCard(label, *filled)) {
            // A failing set does not stop the rest, and the verdict stays invalid.
            verdict = InputVerdict::invalid;
            continue;
        }
        use(label, *filled);
    }
    return verdict;
}

std::optional<Json> fillOneCard(const std::string& cardPath, const Json& card,
                                const DataOptions& options, int* exitCode) {
    // With allSets false the result holds exactly one set, so front() is the --set match or the
    // first set.
    const auto sets = chooseDataSets(cardPath, options, false, exitCode);
    if (!sets) {
        return std::nullopt;
    }
    std::optional<Json> filled =
        fillCardWith(dataLabel(cardPath, sets->front()), card, sets->front(), options);
    // A failed fill is invalid; failures in chooseDataSets keep the code that function set.
    if (!filled) {
        *exitCode = kExitInvalid;
    }
    return filled;
}
