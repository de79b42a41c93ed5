#include "card/card_format.h"

#include <algorithm>
#include <stdexcept>

#include "card/read_json.h"

namespace cardformat {

namespace {

Member textMember(std::string name, std::string summary, std::string def = "") {
    Member m;
    m.name = std::move(name);
    m.way = Way::text;
    m.defaultValue = Json(def);
    m.summary = std::move(summary);
    return m;
}

Member number(std::string name, Way way, std::optional<Json> def, std::string summary,
              std::vector<AllowedValue> values = {}) {
    Member m;
    m.name = std::move(name);
    m.way = way;
    m.defaultValue = std::move(def);
    m.summary = std::move(summary);
    m.values = std::move(values);
    return m;
}

Member nested(std::string name, Way way, const Record* record, std::string summary,
              std::optional<Json> def = std::nullopt) {
    Member m;
    m.name = std::move(name);
    m.way = way;
    m.record = record;
    m.summary = std::move(summary);
    m.defaultValue = std::move(def);
    return m;
}

Member required(Member m) {
    m.required = true;
    return m;
}

Member url(Member m) {
    m.url = true;
    return m;
}

Member notRead(Member m) {
    m.read = false;
    m.summary += " Not read by this kind (accepted for cards written for the other icon title).";
    return m;
}

const std::vector<AllowedValue> kBandColours{
    {0, "faint blue band, blue text (also any other value)"},
    {1, "blue band, white text"},
    {2, "light grey band, dark text"},
    {3, "indigo band, white text"},
};

// Every record of the format, built once; members point at records by address, so they
// live together in one object that never moves.
struct Tables {
    Record title, voteTitle, iconTitle, iconBgTitle, text, hintText, titleTextDetail, titleText,
        textDetail, multiTextDetail, multiText, contentText, voteText, radioItemData, radioDetail,
        radio, input, dropdown, clickEvent, buttonDetail, button, image, gapDivider, node;
    std::vector<NodeKind> kinds;

    Tables() {
        title = {
            "TitleData", "A plain title.", {required(textMember("text", "The title's text."))}};
        voteTitle = {"VoteTitleData",
                     "A vote's title band with its mode.",
                     {textMember("text", "The title's text."),
                      number("type", Way::integer, 0, "The vote's mode shown after the title.",
                             {{0, "single choice (单选; also any other value)"},
                              {1, "multiple choice (多选)"}}),
                      number("bg", Way::integer, 0, "The band's colours.", kBandColours)}};
        const Member lineStrict = number(
            "line", Way::strictInteger, 0, "How many lines the text may take (a JSON integer).",
            {{0, "wraps, up to 99 lines"}, {1, "one line, cut with …"}});
        const Member status =
            number("status", Way::strictInteger, 0, "The badge at the right end (a JSON integer).",
                   {{0, "no badge (also any other value)"},
                    {1, "\"进行中\" (in progress)"},
                    {2, "\"已结束\" (ended)"}});
        const Member bgStrict = number("bg", Way::strictInteger, 0,
                                       "The band's colours (a JSON integer).", kBandColours);
        const Member textColour = number(
            "textColorHex", Way::strictInteger, std::nullopt,
            "The text colour as a 32-bit ARGB integer (4294967295 is opaque white); 0 or absent "
            "takes the colour of \"bg\".");
        const Member bgColour = number(
            "bgColorHex", Way::strictInteger, std::nullopt,
            "One flat band colour as a 32-bit ARGB integer; 0 or absent takes the band of \"bg\".");
        const Member icon =
            url(textMember("icon", "Address of the 20 × 20 icon (http or https); may be "
                                   "empty."));
        iconTitle = {"IconTitleData",
                     "A title on white with an icon and a status badge.",
                     {required(textMember("text", "The title's text.")), icon, lineStrict, status,
                      notRead(bgStrict), notRead(textColour), notRead(bgColour)}};
        iconBgTitle = {"IconBgTitleData",
                       "A title with an icon on a coloured band.",
                       {required(textMember("text", "The title's text.")), icon, bgStrict,
                        lineStrict, textColour, bgColour, notRead(status)}};
        text = {"TextData",
                "A paragraph of text.",
                {required((textMember("text", "The paragraph."))),
                 number("line", Way::integer, 0, "How many lines the text may take.",
                        {{0, "wraps, up to 99 lines"}, {1, "one line (also any other value)"}}),
                 number("type", Way::integer, 0, "The text's colour.",
                        {{0, "dark text"}, {1, "grey text (also any other value)"}})}};
        hintText = {"HintTextData",
                    "A grey caption followed by its text on one row.",
                    {textMember("title", "The caption in front."),
                     textMember("text", "The text after the caption.")}};
        titleTextDetail = {"TitleTextDetail",
                           "One row of a \"tit_text\": a title and its text.",
                           {textMember("text", "The row's text."),
                            textMember("title", "The row's title in front."),
                            number("type", Way::integer, 0, "The title's colour.",
                                   {{0, "dark title (also any other value)"}, {1, "grey title"}})}};
        titleText = {"TitleTextData",
                     "Rows of a title and its text.",
                     {required(nested("list", Way::recordList, &titleTextDetail,
                                      "The rows, top to bottom."))}};
        textDetail = {"TextDetail",
                      "One cell of a \"mul_text\" column.",
                      {textMember("text", "The cell's text, one line."),
                       number("type", Way::integer, 0, "The cell's weight.",
                              {{0, "regular"}, {1, "bold (also any other value)"}})}};
        multiTextDetail = {"MultiTextDetail",
                           "One column of a \"mul_text\".",
                           {required(nested("list", Way::recordList, &textDetail,
                                            "The column's cells, top to bottom."))}};
        multiText = {"MultiTextData",
                     "Columns of short texts side by side.",
                     {required(nested("list", Way::recordList, &multiTextDetail,
                                      "The columns, left to right."))}};
        contentText = {"ContentTextData",
                       "A bold heading inside the card.",
                       {number("type", Way::integer, 0, "The heading's size.",
                               {{0, "size 16"}, {1, "size 14 (also any other value)"}}),
                        required(textMember("text", "The heading's text."))}};
        voteText = {"VoteTextData",
                    "One option's result in a vote: counts, share bar and text.",
                    {number("total", Way::integer, 0, "The option's number of votes."),
                     number("ratio", Way::decimal, 0.0,
                            "The option's share between 0 and 1, written with a fraction "
                            "(0.5, 1.0)."),
                     number("type", Way::integer, 0, "Whether the reader chose this option.",
                            {{0, "chosen: drawn in blue"},
                             {1, "not chosen: grey (also any other "
                                 "value)"}}),
                     textMember("pre", "The option's letter or number."),
                     url(textMember("image", "Address of the option's picture (http or "
                                             "https); may be empty.")),
                     textMember("text", "The option's text.")}};
        radioItemData = {
            "RadioItemData",
            "What an option shows; which members count depends on the option's \"type\".",
            {textMember("text", "The option's text."),
             url(textMember("image", "Address of the option's picture (types 1 and 3).")),
             number("select", Way::integer, std::nullopt,
                    "Votes for the option (types 2 and 3); missing counts as 0."),
             number("total", Way::integer, std::nullopt,
                    "All votes of the group (types 2 and 3); missing counts as 0.")}};
        Member external;
        external.name = "external";
        external.way = Way::object;
        external.summary = "Data of the bot's own, handed back with the form.";
        radioDetail = {
            "RadioDetail",
            "One option of a radio group.",
            {textMember("pre", "The option's letter or number in front."),
             number("value", Way::integer, 0, "Whether the option is selected.",
                    {{0, "not selected"}, {1, "selected"}}),
             number("type", Way::integer, 0, "How the option is drawn.",
                    {{0, "plain option with a mark"},
                     {1, "option with a picture"},
                     {2, "two-sided vote with counts"},
                     {3, "two-sided vote with a picture"}}),
             required(nested("data", Way::record, &radioItemData, "What the option shows.")),
             external}};
        radio = {
            "RadioData",
            "A group of options to choose from.",
            {number("max", Way::integer, 1,
                    "How many options may be selected at once; 1 makes a single choice."),
             number("layout", Way::strictInteger, 0, "How the options are laid out.",
                    {{0, "one under the other (also any other value)"},
                     {1, "side by side in one row"}}),
             number("enable", Way::integer, 1, "Whether the reader may choose.",
                    {{0, "read-only"}, {1, "the reader may choose"}}),
             required(nested("list", Way::recordList, &radioDetail, "The options, in order."))}};
        input = {
            "InputData",
            "A one-line text field.",
            {textMember("text", "The text in the field (the reader's answer)."),
             textMember("hint", "The grey hint shown while the field is empty.", "请输入...")}};
        Member options;
        options.name = "list";
        options.way = Way::textList;
        options.required = true;
        options.summary = "The options, as texts (other values are shown as their JSON text).";
        dropdown = {"DropdownData",
                    "A drop-down list of options.",
                    {textMember("hint", "The text shown before an option is chosen.", "请选择"),
                     options,
                     number("select", Way::integer, 0,
                            "Index of the chosen option (not shown before the reader chooses).")}};
        Member eventParam;
        eventParam.name = "param";
        eventParam.way = Way::object;
        eventParam.defaultValue = Json::object();
        eventParam.summary = "What the bot needs to act on the press, handed over as it is.";
        clickEvent = {"ClickEvent",
                      "What a press asks the bot to do.",
                      {required(textMember("method", "The action the bot performs.")), eventParam}};
        buttonDetail = {
            "ButtonDetailData",
            "One button of a button row.",
            {number("type", Way::integer, 0, "The button's look.",
                    {{0, "plain button (also any other value)"},
                     {1, "text button"},
                     {2, "disabled-looking button"},
                     {3, "primary (blue) button"}}),
             required(textMember("text", "The button's label.")),
             nested("event", Way::record, &clickEvent, "What a press does.", Json::object()),
             number("enable", Way::integer, 1, "Whether the button can be pressed.",
                    {{0, "greyed, ignores presses"}, {1, "can be pressed"}})}};
        button = {"ButtonData",
                  "A row of buttons; with a \"formId\" they wait until the form is filled.",
                  {required(nested("list", Way::recordList, &buttonDetail,
                                   "The buttons, left to right."))}};
        image = {"ImageData",
                 "A picture block.",
                 {required(url(textMember("image", "Address of the picture (http or "
                                                   "https)."))),
                  number("type", Way::integer, 0, "The block's height.",
                         {{0, "84 high (also any other value)"},
                          {1, "154 high"},
                          {2, "171 "
                              "high"}})}};
        gapDivider = {"GapDividerData",
                      "An empty gap between blocks.",
                      {number("height", Way::height, 8.5, "The gap's height in pixels.")}};

        Member type;
        type.name = "type";
        type.way = Way::nodeType;
        type.required = true;
        type.summary = "The node's kind; a node of an unknown kind draws nothing.";
        Member param;
        param.name = "param";
        param.way = Way::nodeObject;
        param.defaultValue = Json::object();
        param.summary = "The kind's own members.";
        Member id = textMember("id", "A name for the node, unique in the card; not drawn.");
        id.defaultValue.reset();
        Member formId =
            textMember("formId", "The form the node belongs to: a button row with the same "
                                 "\"formId\" waits until its radio groups and inputs are "
                                 "filled.");
        formId.defaultValue.reset();
        Member nodeExternal;
        nodeExternal.name = "external";
        nodeExternal.way = Way::any;
        nodeExternal.summary = "Data of the bot's own, carried on the node and handed back with "
                               "the form.";
        Member children;
        children.name = "children";
        children.way = Way::nodeList;
        children.defaultValue = Json::array();
        children.summary = "The column's nodes, top to bottom (columns only).";
        node = {"Node", "A node of the card.", {type, param, id, formId, nodeExternal, children}};

        auto kind = [&](std::string type, std::string summary, const Record* record, bool hasFormId,
                        const char* minimalParam) {
            Json minimal{{"type", type}};
            if (minimalParam) {
                minimal["param"] = Json::parse(minimalParam);
            }
            kinds.push_back(NodeKind{std::move(type), std::move(summary), record, hasFormId,
                                     std::move(minimal)});
        };
        kind("column", "A column of nodes, top to bottom; the root of every card.", nullptr, true,
             nullptr);
        kinds.back().minimal["children"] = Json::array();
        kind("title", "A plain title.", &title, false, R"({"text":""})");
        kind("vo_title", "A vote's title band with its mode.", &voteTitle, false,
             R"({"text":"","type":0,"bg":0})");
        kind("ic_title", "A title on white with an icon and a status badge.", &iconTitle, true,
             R"({"text":"","icon":"","line":0,"status":0})");
        kind("ic_bg_tt", "A title with an icon on a coloured band.", &iconBgTitle, true,
             R"({"text":"","icon":"","bg":0,"line":0})");
        kind("text", "A paragraph of text.", &text, true, R"({"text":"","line":0,"type":0})");
        kind("hin_text", "A grey caption followed by its text.", &hintText, true,
             R"({"title":"","text":""})");
        kind("tit_text", "Rows of a title and its text.", &titleText, true,
             R"({"list":[{"title":"","text":"","type":0}]})");
        kind("mul_text", "Columns of short texts side by side.", &multiText, true,
             R"({"list":[{"list":[{"text":"","type":0}]}]})");
        kind("con_text", "A bold heading inside the card.", &contentText, true,
             R"({"type":0,"text":""})");
        kind("vo_text", "One option's result in a vote.", &voteText, true,
             R"({"total":0,"ratio":0.0,"type":0,"pre":"","image":"","text":""})");
        kind(
            "radio", "A group of options to choose from.", &radio, true,
            R"({"max":1,"layout":0,"enable":1,"list":[{"pre":"","value":0,"type":0,"data":{"text":""}}]})");
        kind("input", "A one-line text field.", &input, true, R"({"text":"","hint":"请输入..."})");
        kind("divider", "A thin line across the card.", nullptr, false, nullptr);
        kind("g_divider", "An empty gap between blocks.", &gapDivider, true, R"({"height":8.5})");
        kind("dropdown", "A drop-down list of options.", &dropdown, true,
             R"({"hint":"请选择","list":[],"select":0})");
        kind("button", "A row of buttons.", &button, true,
             R"({"list":[{"type":0,"text":"","enable":1,"event":{"method":"","param":{}}}]})");
        kind("image", "A picture block.", &image, true, R"({"image":"","type":0})");
    }

    std::vector<const Record*> all() const {
        return {&node,        &title,           &voteTitle,
                &iconTitle,   &iconBgTitle,     &text,
                &hintText,    &titleText,       &titleTextDetail,
                &multiText,   &multiTextDetail, &textDetail,
                &contentText, &voteText,        &radio,
                &radioDetail, &radioItemData,   &input,
                &dropdown,    &button,          &buttonDetail,
                &clickEvent,  &image,           &gapDivider};
    }
};

const Tables& tables() {
    static const Tables instance;
    return instance;
}

} // namespace

std::string_view wayName(Way way) {
    switch (way) {
    case Way::text:
        return "text";
    case Way::integer:
        return "integer (or a text holding one)";
    case Way::decimal:
        return "decimal number (or a text holding one)";
    case Way::strictInteger:
        return "integer";
    case Way::object:
        return "object";
    case Way::record:
        return "object";
    case Way::recordList:
        return "list of objects";
    case Way::textList:
        return "list of texts";
    case Way::height:
        return "number (or a text holding one)";
    case Way::nodeType:
        return "node kind";
    case Way::nodeObject:
        return "object";
    case Way::nodeList:
        return "list of nodes";
    case Way::any:
        return "any value";
    }
    return "";
}

Json Member::insertValue() const {
    if (defaultValue) {
        return *defaultValue;
    }
    switch (way) {
    case Way::text:
    case Way::nodeType:
        return "";
    case Way::integer:
    case Way::strictInteger:
        return 0;
    case Way::decimal:
    case Way::height:
        return 0.0;
    case Way::object:
    case Way::nodeObject:
    case Way::any:
        return Json::object();
    case Way::record: {
        Json object = Json::object();
        if (record) {
            for (const auto& m : record->members) {
                if (m.required) {
                    object[m.name] = m.insertValue();
                }
            }
        }
        return object;
    }
    case Way::recordList:
    case Way::textList:
    case Way::nodeList:
        return Json::array();
    }
    return nullptr;
}

const Member* Record::find(std::string_view memberName) const {
    for (const auto& m : members) {
        if (m.name == memberName) {
            return &m;
        }
    }
    return nullptr;
}

const std::vector<NodeKind>& nodeKinds() {
    return tables().kinds;
}

const NodeKind* findKind(std::string_view type) {
    for (const auto& kind : tables().kinds) {
        if (kind.type == type) {
            return &kind;
        }
    }
    return nullptr;
}

const Record& nodeRecord() {
    return tables().node;
}

std::vector<const Record*> records() {
    return tables().all();
}

const Record& recordNamed(std::string_view name) {
    for (const Record* record : tables().all()) {
        if (record->name == name) {
            return *record;
        }
    }
    throw std::logic_error("card format: no record " + std::string(name));
}

const Member& member(const Record& record, std::string_view name, Way way) {
    const Member* found = record.find(name);
    if (!found || found->way != way) {
        throw std::logic_error("card format: " + record.name + " has no member " +
                               std::string(name) + " read that way");
    }
    return *found;
}

FieldReader::FieldReader(const Json& object, std::string_view recordName)
    : m_object(object), m_record(recordNamed(recordName)) {}

std::string FieldReader::text(std::string_view name) const {
    const Member& m = member(m_record, name, Way::text);
    const std::string def = m.defaultValue ? m.defaultValue->get<std::string>() : std::string();
    return cardread::text(m_object, m.name.c_str(), def.c_str());
}

std::optional<std::int64_t> FieldReader::optionalInteger(std::string_view name) const {
    const Member& m = member(m_record, name, Way::integer);
    const auto value = cardread::optionalInteger(m_object, m.name.c_str());
    if (!value && m.defaultValue) {
        return m.defaultValue->get<std::int64_t>();
    }
    return value;
}

std::int64_t FieldReader::integer(std::string_view name) const {
    return optionalInteger(name).value_or(0);
}

double FieldReader::decimal(std::string_view name) const {
    const Member& m = member(m_record, name, Way::decimal);
    return cardread::decimal(m_object, m.name.c_str(),
                             m.defaultValue ? m.defaultValue->get<double>() : 0.0);
}

std::optional<std::int64_t> FieldReader::optionalStrictInteger(std::string_view name) const {
    const Member& m = member(m_record, name, Way::strictInteger);
    const auto value = cardread::optionalStrictInteger(m_object, m.name.c_str());
    if (!value && m.defaultValue) {
        return m.defaultValue->get<std::int64_t>();
    }
    return value;
}

std::int64_t FieldReader::strictInteger(std::string_view name) const {
    return optionalStrictInteger(name).value_or(0);
}

const Json* FieldReader::object(std::string_view name) const {
    return cardread::object(m_object, member(m_record, name, Way::object).name.c_str());
}

const Json* FieldReader::recordObject(std::string_view name) const {
    return cardread::object(m_object, member(m_record, name, Way::record).name.c_str());
}

const Json* FieldReader::list(std::string_view name) const {
    const Member* m = m_record.find(name);
    if (!m || (m->way != Way::recordList && m->way != Way::textList)) {
        throw std::logic_error("card format: " + m_record.name + " has no list " +
                               std::string(name));
    }
    return cardread::list(m_object, m->name.c_str());
}

const Json* FieldReader::value(std::string_view name, Way way) const {
    return cardread::member(m_object, member(m_record, name, way).name.c_str());
}

std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit) {
    const std::size_t longer = std::max(a.size(), b.size());
    const std::size_t shorter = std::min(a.size(), b.size());
    if (longer - shorter > limit) {
        return limit + 1;
    }
    // Damerau-Levenshtein (optimal string alignment): a swapped pair is one typo.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return std::min(d[a.size()][b.size()], limit + 1);
}

std::string closestName(std::string_view name, const std::vector<std::string>& candidates) {
    // Short names are one typo from too many others: allow two typos only from five letters.
    const std::size_t allowed = name.size() >= 5 ? 2 : 1;
    std::string best;
    std::size_t bestDistance = allowed + 1;
    for (const auto& candidate : candidates) {
        const std::size_t distance = editDistance(name, candidate, allowed);
        if (distance > 0 && distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace cardformat
