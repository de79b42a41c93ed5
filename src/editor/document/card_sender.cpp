/*
 * Sends a card through UserApi and, separately, describes what a send would carry. send refuses a
 * null card with a toast and NoCardError; otherwise it awaits the preview request and prints its
 * answer. outgoing sorts the fill's diagnostics into missing values and other problems, and checks
 * whether the pane and data texts still match what is used.
 */
#include "editor/document/card_sender.h"

#include "base/logger.h"
#include "base/toast.h"
#include "card/json_text.h"
#include "editor/document/card_data.h"
#include "net/user_api.h"

#include <algorithm>
#include <regex>

QCoro::Task<void> CardSender::send(std::shared_ptr<const Json> card) {
    if (!card) {
        const QString text = QStringLiteral("没有可发送的卡片");
        Toast::instance().plain(text);
        throw NoCardError(text.toStdString());
    }
    const Json result = co_await UserApi::sendPreView(*card);
    printConsole(QStringLiteral("result:") + QString::fromStdString(dumpCompact(result)));
    Toast::instance().success(QStringLiteral("发送成功"));
}

namespace {

// The fill engine's words for a value the data lacks, whether its placeholder stays as
// written or its element is dropped; the name is the path as the card writes it.
const std::regex& missingValue() {
    // Group 1 takes the quoted path, up to the first quote that is followed by the rest of the
    // phrase.
    static const std::regex pattern(R"re(^no value for "(.*?)" in the data; )re");
    return pattern;
}

bool paneIsCard(const QString& text, const std::shared_ptr<const Json>& card) {
    try {
        const Json decoded = parseCardText(text.toStdString());
        // Decoded values are compared, not texts, so different spacing still counts as the card;
        // without a card, the pane must read as JSON null.
        return card ? decoded == *card : decoded.is_null();
    } catch (const JsonSyntaxError&) {
        return false;
    }
}

} // namespace

OutgoingCard CardSender::outgoing(const std::shared_ptr<const Json>& card,
                                  const FilledCard::Result& filled, const DataSet* set,
                                  const CardData& data, const std::optional<QString>& paneText) {
    OutgoingCard out;
    out.templated = filled.templated;
    if (set)
        out.set = set->name;
    for (const cardfill::Diagnostic& diagnostic : filled.diagnostics) {
        std::smatch match;
        if (std::regex_search(diagnostic.message, match, missingValue())) {
            const std::string name = match[1].str();
            // A linear search keeps the names in first-seen order and drops repeats.
            if (std::find(out.missing.begin(), out.missing.end(), name) == out.missing.end())
                out.missing.push_back(name);
        } else {
            ++out.otherProblems;
        }
    }
    // Without pane text, nothing is checked and the card counts as current.
    out.staleCard = paneText && !paneIsCard(*paneText, card);
    out.staleData = !data.error().empty();
    return out;
}
