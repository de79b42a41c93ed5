/*
 * Describes the card format as data. One Tables object, built on first use, holds a Record per
 * JSON object type. Each Record lists Members with key, way of reading, default, allowed values
 * and English and Chinese summaries. A NodeKind list ties each node "type" to its param record and
 * a minimal example node. FieldReader binds a JSON object to a record by name and reads each
 * member through the cardread functions with the table's default, so the readers and the
 * description share one source. Lookups of a record or member the tables lack, or reading a member
 * another way, throw logic_error. editDistance and closestName suggest a known name for a
 * misspelled one.
 */
#include "card/card_format.h"

#include <algorithm>
#include <stdexcept>

#include "card/read_json.h"

namespace cardformat {

namespace {

// Text members default to the given string, "" unless stated. FieldReader::text relies on that
// default being a JSON string.
Member textMember(std::string name, std::string summary, std::string summaryZh,
                  std::string def = "") {
    Member m;
    m.name = std::move(name);
    m.way = Way::text;
    m.defaultValue = Json(def);
    m.summary = std::move(summary);
    m.summaryZh = std::move(summaryZh);
    return m;
}

// def may be nullopt, as for the colour hex members. Optional integer reads of those then stay
// empty instead of taking a default.
Member number(std::string name, Way way, std::optional<Json> def, std::string summary,
              std::string summaryZh, std::vector<AllowedValue> values = {}) {
    Member m;
    m.name = std::move(name);
    m.way = way;
    m.defaultValue = std::move(def);
    m.summary = std::move(summary);
    m.summaryZh = std::move(summaryZh);
    m.values = std::move(values);
    return m;
}

// record points into the same Tables object, so it stays valid for as long as that object lives.
Member nested(std::string name, Way way, const Record* record, std::string summary,
              std::string summaryZh, std::optional<Json> def = std::nullopt) {
    Member m;
    m.name = std::move(name);
    m.way = way;
    m.record = record;
    m.summary = std::move(summary);
    m.summaryZh = std::move(summaryZh);
    m.defaultValue = std::move(def);
    return m;
}

// No default and no record: insertValue falls back to a value by way alone.
Member plain(std::string name, Way way, std::string summary, std::string summaryZh) {
    Member m;
    m.name = std::move(name);
    m.way = way;
    m.summary = std::move(summary);
    m.summaryZh = std::move(summaryZh);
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

// Both summaries get a sentence appended. Only the read flag and the summaries change; the way and
// default stay.
Member notRead(Member m) {
    m.read = false;
    m.summary += " Not read by this kind (accepted for cards written for the other icon title).";
    m.summaryZh += "这种标题不读它（为另一种图标标题写的卡片也照样接受）。";
    return m;
}

// Shared by the "bg" member of the vote title and of both icon titles. Entry 0 also covers any
// value not listed.
const std::vector<AllowedValue> kBandColours{
    {0, "faint blue band, blue text (also any other value)", "浅蓝底条，蓝字（其他值同此）"},
    {1, "blue band, white text", "蓝底条，白字"},
    {2, "light grey band, dark text", "浅灰底条，深色字"},
    {3, "indigo band, white text", "靛蓝底条，白字"},
};

// Every record of the format, built once; members point at records by address, so they
// live together in one object that never moves.
struct Tables {
    // The records are default-constructed first and then assigned in the constructor body.
    // Pointers taken to them stay valid because Tables itself never moves after construction.
    Record title, voteTitle, iconTitle, iconBgTitle, text, hintText, titleTextDetail, titleText,
        textDetail, multiTextDetail, multiText, contentText, voteText, radioItemData, radioDetail,
        radio, input, dropdown, clickEvent, buttonDetail, button, image, gapDivider, node;
    // Filled in the order of the kind() calls below; findKind walks this order.
    std::vector<NodeKind> kinds;

    Tables() {
        // The same member is required in TitleData but optional in VoteTitleData, where required()
        // is not applied.
        const Member titleText_ = textMember("text", "The title's text.", "标题的文字。");
        title = {"TitleData", "A plain title.", {required(titleText_)}};
        voteTitle = {
            "VoteTitleData",
            "A vote's title band with its mode.",
            {titleText_,
             number("type", Way::integer, 0, "The vote's mode shown after the title.",
                    "标题后显示的投票方式。",
                    {{0, "single choice (单选; also any other value)", "单选（其他值同此）"},
                     {1, "multiple choice (多选)", "多选"}}),
             number("bg", Way::integer, 0, "The band's colours.", "底条的颜色。", kBandColours)}};
        // Shared by both icon titles. Unlike TextData's "line", it is strictInteger, so a text
        // holding a number is not accepted as one.
        const Member lineStrict = number("line", Way::strictInteger, 0,
                                         "How many lines the text may take (a JSON integer).",
                                         "文字最多占几行（JSON 整数）。",
                                         {{0, "wraps, up to 99 lines", "自动换行，最多 99 行"},
                                          {1, "one line, cut with …", "一行，超出部分以 … 截断"}});
        const Member status =
            number("status", Way::strictInteger, 0, "The badge at the right end (a JSON integer).",
                   "右端的状态标记（JSON 整数）。",
                   {{0, "no badge (also any other value)", "没有标记（其他值同此）"},
                    {1, "\"进行中\" (in progress)", "“进行中”"},
                    {2, "\"已结束\" (ended)", "“已结束”"}});
        const Member bgStrict =
            number("bg", Way::strictInteger, 0, "The band's colours (a JSON integer).",
                   "底条的颜色（JSON 整数）。", kBandColours);
        // There is no default, so optionalStrictInteger yields nothing when it is absent.
        // strictInteger turns that into 0, which the summary gives the same meaning as absent.
        const Member textColour = number(
            "textColorHex", Way::strictInteger, std::nullopt,
            "The text colour as a 32-bit ARGB integer (4294967295 is opaque white); 0 or absent "
            "takes the colour of \"bg\".",
            "文字颜色，32 位 ARGB 整数（4294967295 为不透明的白色）；为 0 或不写时用 \"bg\" "
            "的颜色。");
        const Member bgColour = number(
            "bgColorHex", Way::strictInteger, std::nullopt,
            "One flat band colour as a 32-bit ARGB integer; 0 or absent takes the band of \"bg\".",
            "底条的单一颜色，32 位 ARGB 整数；为 0 或不写时用 \"bg\" 的底条。");
        const Member icon =
            url(textMember("icon", "Address of the 20 × 20 icon (http or https); may be empty.",
                           "20 × 20 图标的地址（http 或 https）；可以为空。"));
        const Member iconTitleText =
            required(textMember("text", "The title's text.", "标题的文字。"));
        // The two icon title records list the same members. Each marks with notRead the ones only
        // the other kind reads, so a card written for either kind is still accepted.
        iconTitle = {"IconTitleData",
                     "A title on white with an icon and a status badge.",
                     {iconTitleText, icon, lineStrict, status, notRead(bgStrict),
                      notRead(textColour), notRead(bgColour)}};
        iconBgTitle = {
            "IconBgTitleData",
            "A title with an icon on a coloured band.",
            {iconTitleText, icon, bgStrict, lineStrict, textColour, bgColour, notRead(status)}};
        text = {"TextData",
                "A paragraph of text.",
                {required(textMember("text", "The paragraph.", "段落的文字。")),
                 number("line", Way::integer, 0, "How many lines the text may take.",
                        "文字最多占几行。",
                        {{0, "wraps, up to 99 lines", "自动换行，最多 99 行"},
                         {1, "one line (also any other value)", "一行（其他值同此）"}}),
                 number("type", Way::integer, 0, "The text's colour.", "文字的颜色。",
                        {{0, "dark text", "深色文字"},
                         {1, "grey text (also any other value)", "灰色文字（其他值同此）"}})}};
        hintText = {"HintTextData",
                    "A grey caption followed by its text on one row.",
                    {textMember("title", "The caption in front.", "前面的灰色标注。"),
                     textMember("text", "The text after the caption.", "标注后面的文字。")}};
        titleTextDetail = {
            "TitleTextDetail",
            "One row of a \"tit_text\": a title and its text.",
            {textMember("text", "The row's text.", "这一行的文字。"),
             textMember("title", "The row's title in front.", "这一行前面的标题。"),
             number("type", Way::integer, 0, "The title's colour.", "标题的颜色。",
                    {{0, "dark title (also any other value)", "深色标题（其他值同此）"},
                     {1, "grey title", "灰色标题"}})}};
        titleText = {"TitleTextData",
                     "Rows of a title and its text.",
                     {required(nested("list", Way::recordList, &titleTextDetail,
                                      "The rows, top to bottom.", "各行，从上到下。"))}};
        textDetail = {"TextDetail",
                      "One cell of a \"mul_text\" column.",
                      {textMember("text", "The cell's text, one line.", "格子里的文字，一行。"),
                       number("type", Way::integer, 0, "The cell's weight.", "文字的粗细。",
                              {{0, "regular", "常规"},
                               {1, "bold (also any other value)", "粗体（其他值同此）"}})}};
        multiTextDetail = {
            "MultiTextDetail",
            "One column of a \"mul_text\".",
            {required(nested("list", Way::recordList, &textDetail,
                             "The column's cells, top to bottom.", "这一列的格子，从上到下。"))}};
        multiText = {"MultiTextData",
                     "Columns of short texts side by side.",
                     {required(nested("list", Way::recordList, &multiTextDetail,
                                      "The columns, left to right.", "各列，从左到右。"))}};
        contentText = {"ContentTextData",
                       "A bold heading inside the card.",
                       {number("type", Way::integer, 0, "The heading's size.", "小标题的字号。",
                               {{0, "size 16", "16 号字"},
                                {1, "size 14 (also any other value)", "14 号字（其他值同此）"}}),
                        required(textMember("text", "The heading's text.", "小标题的文字。"))}};
        voteText = {
            "VoteTextData",
            "One option's result in a vote: counts, share bar and text.",
            {number("total", Way::integer, 0, "The option's number of votes.", "这个选项的票数。"),
             number("ratio", Way::decimal, 0.0,
                    "The option's share between 0 and 1, written with a fraction (0.5, 1.0).",
                    "这个选项所占的比例，0 到 1 之间，写成带小数的数（0.5、1.0）。"),
             number("type", Way::integer, 0, "Whether the reader chose this option.",
                    "读者是否选了这个选项。",
                    {{0, "chosen: drawn in blue", "已选：画成蓝色"},
                     {1, "not chosen: grey (also any other value)", "未选：灰色（其他值同此）"}}),
             textMember("pre", "The option's letter or number.", "选项的字母或序号。"),
             url(textMember("image",
                            "Address of the option's picture (http or https); may be "
                            "empty.",
                            "选项图片的地址（http 或 https）；可以为空。")),
             textMember("text", "The option's text.", "选项的文字。")}};
        // select and total have no default, so optionalInteger reports them as missing. The
        // summaries say a missing one counts as 0.
        radioItemData = {
            "RadioItemData",
            "What an option shows; which members count depends on the option's \"type\".",
            {textMember("text", "The option's text.", "选项的文字。"),
             url(textMember("image", "Address of the option's picture (types 1 and 3).",
                            "选项图片的地址（type 为 1 和 3 时）。")),
             number("select", Way::integer, std::nullopt,
                    "Votes for the option (types 2 and 3); missing counts as 0.",
                    "这个选项的票数（type 为 2 和 3 时）；不写算作 0。"),
             number("total", Way::integer, std::nullopt,
                    "All votes of the group (types 2 and 3); missing counts as 0.",
                    "整组的总票数（type 为 2 和 3 时）；不写算作 0。")}};
        const Member external =
            plain("external", Way::object, "Data of the bot's own, handed back with the form.",
                  "机器人自己的数据，随表单交回给它。");
        radioDetail = {
            "RadioDetail",
            "One option of a radio group.",
            {textMember("pre", "The option's letter or number in front.", "选项前面的字母或序号。"),
             number("value", Way::integer, 0, "Whether the option is selected.",
                    "这个选项是否已选中。",
                    {{0, "not selected", "未选中"}, {1, "selected", "已选中"}}),
             number("type", Way::integer, 0, "How the option is drawn.", "选项的画法。",
                    {{0, "plain option with a mark", "带选择标记的普通选项"},
                     {1, "option with a picture", "带图片的选项"},
                     {2, "two-sided vote with counts", "带票数的正反方投票"},
                     {3, "two-sided vote with a picture", "带图片的正反方投票"}}),
             required(nested("data", Way::record, &radioItemData, "What the option shows.",
                             "选项显示的内容。")),
             external}};
        radio = {
            "RadioData",
            "A group of options to choose from.",
            {number("max", Way::integer, 1,
                    "How many options may be selected at once; 1 makes a single choice.",
                    "最多可同时选几个选项；1 即单选。"),
             number("layout", Way::strictInteger, 0, "How the options are laid out.",
                    "选项的排列方式。",
                    {{0, "one under the other (also any other value)", "上下排列（其他值同此）"},
                     {1, "side by side in one row", "在一行里并排"}}),
             number("enable", Way::integer, 1, "Whether the reader may choose.", "读者能否选择。",
                    {{0, "read-only", "只读"}, {1, "the reader may choose", "读者可以选择"}}),
             required(nested("list", Way::recordList, &radioDetail, "The options, in order.",
                             "各个选项，按顺序。"))}};
        input = {"InputData",
                 "A one-line text field.",
                 {textMember("text", "The text in the field (the reader's answer).",
                             "输入框里的文字（读者的回答）。"),
                  textMember("hint", "The grey hint shown while the field is empty.",
                             "输入框为空时显示的灰色提示。", "请输入...")}};
        // The only textList member in the tables. required is set directly on the copy instead of
        // through required().
        Member options = plain("list", Way::textList,
                               "The options, as texts (other values are shown as their JSON text).",
                               "各个选项，写成文本（其他值显示为它们的 JSON 文本）。");
        options.required = true;
        dropdown = {"DropdownData",
                    "A drop-down list of options.",
                    {textMember("hint", "The text shown before an option is chosen.",
                                "还没选择选项时显示的文字。", "请选择"),
                     options,
                     number("select", Way::integer, 0,
                            "Index of the chosen option (not shown before the reader chooses).",
                            "所选选项的序号（读者选择之前不显示）。")}};
        // Its default empty object matches ClickEvent::param's own default, and insertValue
        // returns it directly.
        Member eventParam = plain("param", Way::object,
                                  "What the bot needs to act on the press, handed over as it is.",
                                  "机器人处理这次按下所需的数据，原样交给它。");
        eventParam.defaultValue = Json::object();
        clickEvent = {
            "ClickEvent",
            "What a press asks the bot to do.",
            {required(textMember("method", "The action the bot performs.", "机器人要执行的动作。")),
             eventParam}};
        // "event" has the default {}, so insertValue gives {} instead of building ClickEvent's
        // required "method".
        buttonDetail = {
            "ButtonDetailData",
            "One button of a button row.",
            {number("type", Way::integer, 0, "The button's look.", "按钮的样式。",
                    {{0, "plain button (also any other value)", "普通按钮（其他值同此）"},
                     {1, "text button", "文字按钮"},
                     {2, "disabled-looking button", "看起来不可用的按钮"},
                     {3, "primary (blue) button", "主按钮（蓝色）"}}),
             required(textMember("text", "The button's label.", "按钮上的文字。")),
             nested("event", Way::record, &clickEvent, "What a press does.", "按下后做什么。",
                    Json::object()),
             number("enable", Way::integer, 1, "Whether the button can be pressed.",
                    "按钮能否按下。",
                    {{0, "greyed, ignores presses", "变灰，按下无效"},
                     {1, "can be pressed", "可以按下"}})}};
        button = {"ButtonData",
                  "A row of buttons; with a \"formId\" they wait until the form is filled.",
                  {required(nested("list", Way::recordList, &buttonDetail,
                                   "The buttons, left to right.", "各个按钮，从左到右。"))}};
        image = {"ImageData",
                 "A picture block.",
                 {required(url(textMember("image", "Address of the picture (http or https).",
                                          "图片的地址（http 或 https）。"))),
                  number("type", Way::integer, 0, "The block's height.", "图片块的高度。",
                         {{0, "84 high (also any other value)", "高 84（其他值同此）"},
                          {1, "154 high", "高 154"},
                          {2, "171 high", "高 171"}})}};
        gapDivider = {"GapDividerData",
                      "An empty gap between blocks.",
                      {number("height", Way::height, 8.5, "The gap's height in pixels.",
                              "间隔的高度，单位为像素。")}};

        // type and param together choose and carry the kind's own record. The nodeType and
        // nodeObject ways mark them apart from plain text and object members.
        Member type = plain("type", Way::nodeType,
                            "The node's kind; a node of an unknown kind draws nothing.",
                            "节点的类型；未知类型的节点什么也不画。");
        type.required = true;
        Member param =
            plain("param", Way::nodeObject, "The kind's own members.", "这种节点自己的成员。");
        param.defaultValue = Json::object();
        // textMember gave "" as default; resetting leaves no default recorded, though insertValue
        // still yields "" by way.
        Member id = textMember("id", "A name for the node, unique in the card; not drawn.",
                               "节点的名字，在卡片中唯一；不画出来。");
        id.defaultValue.reset();
        Member formId = textMember(
            "formId",
            "The form the node belongs to: a button row with the same \"formId\" waits until "
            "its radio groups and inputs are filled.",
            "节点所属的表单：\"formId\" 相同的按钮行要等表单的单选组和输入框都填好才能按。");
        formId.defaultValue.reset();
        const Member nodeExternal =
            plain("external", Way::any,
                  "Data of the bot's own, carried on the node and handed back with the form.",
                  "机器人自己的数据，附在节点上，随表单交回给它。");
        // children defaults to [] for insertValue. Its summary limits it to columns.
        Member children =
            plain("children", Way::nodeList, "The column's nodes, top to bottom (columns only).",
                  "列中的节点，从上到下（只有 column 有）。");
        children.defaultValue = Json::array();
        node = {"Node", "A node of the card.", {type, param, id, formId, nodeExternal, children}};

        // Each kind's minimal node has "type" and, when minimalParam is given, a parsed "param".
        // The parse runs once, when Tables is built on first use.
        auto kind = [&](std::string type, std::string summary, std::string summaryZh,
                        const Record* record, bool hasFormId, const char* minimalParam) {
            Json minimal{{"type", type}};
            if (minimalParam) {
                minimal["param"] = Json::parse(minimalParam);
            }
            kinds.push_back(NodeKind{std::move(type), std::move(summary), std::move(summaryZh),
                                     record, hasFormId, std::move(minimal)});
        };
        // Column has no param record. Its minimal node gets "children": [] after it is pushed, via
        // kinds.back().
        kind("column", "A column of nodes, top to bottom; the root of every card.",
             "从上到下排列的一列节点；每张卡片的根。", nullptr, true, nullptr);
        kinds.back().minimal["children"] = Json::array();
        kind("title", "A plain title.", "普通标题。", &title, false, R"({"text":""})");
        kind("vo_title", "A vote's title band with its mode.", "投票的标题条，带投票方式。",
             &voteTitle, false, R"({"text":"","type":0,"bg":0})");
        kind("ic_title", "A title on white with an icon and a status badge.",
             "白底上带图标和状态标记的标题。", &iconTitle, true,
             R"({"text":"","icon":"","line":0,"status":0})");
        kind("ic_bg_tt", "A title with an icon on a coloured band.", "彩色底条上带图标的标题。",
             &iconBgTitle, true, R"({"text":"","icon":"","bg":0,"line":0})");
        kind("text", "A paragraph of text.", "一段文字。", &text, true,
             R"({"text":"","line":0,"type":0})");
        kind("hin_text", "A grey caption followed by its text.", "灰色标注，后面跟着文字。",
             &hintText, true, R"({"title":"","text":""})");
        kind("tit_text", "Rows of a title and its text.", "若干行标题及其文字。", &titleText, true,
             R"({"list":[{"title":"","text":"","type":0}]})");
        kind("mul_text", "Columns of short texts side by side.", "并排的几列短文字。", &multiText,
             true, R"({"list":[{"list":[{"text":"","type":0}]}]})");
        kind("con_text", "A bold heading inside the card.", "卡片中的粗体小标题。", &contentText,
             true, R"({"type":0,"text":""})");
        kind("vo_text", "One option's result in a vote.", "投票中一个选项的结果。", &voteText, true,
             R"({"total":0,"ratio":0.0,"type":0,"pre":"","image":"","text":""})");
        kind(
            "radio", "A group of options to choose from.", "一组可供选择的选项。", &radio, true,
            R"({"max":1,"layout":0,"enable":1,"list":[{"pre":"","value":0,"type":0,"data":{"text":""}}]})");
        kind("input", "A one-line text field.", "单行输入框。", &input, true,
             R"({"text":"","hint":"请输入..."})");
        // Divider has neither a record nor a param in its minimal node.
        kind("divider", "A thin line across the card.", "横贯卡片的细线。", nullptr, false,
             nullptr);
        kind("g_divider", "An empty gap between blocks.", "块与块之间的空白间隔。", &gapDivider,
             true, R"({"height":8.5})");
        kind("dropdown", "A drop-down list of options.", "选项的下拉列表。", &dropdown, true,
             R"({"hint":"请选择","list":[],"select":0})");
        kind("button", "A row of buttons.", "一行按钮。", &button, true,
             R"({"list":[{"type":0,"text":"","enable":1,"event":{"method":"","param":{}}}]})");
        kind("image", "A picture block.", "图片块。", &image, true, R"({"image":"","type":0})");
    }

    // The list records() and recordNamed walk: Node first, then each node record followed by the
    // records nested in it. kinds is not part of it.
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

// A function-local static, built on the first call; C++11 makes that initialization thread-safe.
// Every lookup below goes through here.
const Tables& tables() {
    static const Tables instance;
    return instance;
}

} // namespace

// Names how each way accepts a value. integer, decimal and height also take a text holding a
// number; strictInteger does not. The final return is reached only for a value outside the listed
// enumerators.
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

// A recorded default always wins. Otherwise the value follows the way, and a record member is
// built from only the required members of its record, each through its own insertValue. This
// recursion follows the record pointers and reaches only as deep as the tables nest.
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

// A linear search that returns the first member with that key, or nullptr.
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

// An exact, case-sensitive match on "type". An unknown kind gives nullptr.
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

// Matches the record's own name, such as "ButtonData", not a node type. A name the tables lack is
// a programming error, hence logic_error.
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
    // Both key and way must match. For example, text("type") on ButtonDetailData throws, because
    // "type" is an integer member there.
    if (!found || found->way != way) {
        throw std::logic_error("card format: " + record.name + " has no member " +
                               std::string(name) + " read that way");
    }
    return *found;
}

// The record is resolved here, so a wrong record name throws as soon as the reader is built,
// before any member is read.
FieldReader::FieldReader(const Json& object, std::string_view recordName)
    : m_object(object), m_record(recordNamed(recordName)) {}

std::string FieldReader::text(std::string_view name) const {
    const Member& m = member(m_record, name, Way::text);
    // def is a local, so its c_str() stays valid for the whole cardread::text call.
    const std::string def = m.defaultValue ? m.defaultValue->get<std::string>() : std::string();
    return cardread::text(m_object, m.name.c_str(), def.c_str());
}

std::optional<std::int64_t> FieldReader::optionalInteger(std::string_view name) const {
    const Member& m = member(m_record, name, Way::integer);
    const auto value = cardread::optionalInteger(m_object, m.name.c_str());
    // The table default fills in only when cardread reports no value. Members without a default
    // stay empty, which lets callers tell absent from 0.
    if (!value && m.defaultValue) {
        return m.defaultValue->get<std::int64_t>();
    }
    return value;
}

std::int64_t FieldReader::integer(std::string_view name) const {
    // This is 0 only when the value is missing and the member has no default either.
    return optionalInteger(name).value_or(0);
}

double FieldReader::decimal(std::string_view name) const {
    const Member& m = member(m_record, name, Way::decimal);
    // Without a table default the fallback is 0.0.
    return cardread::decimal(m_object, m.name.c_str(),
                             m.defaultValue ? m.defaultValue->get<double>() : 0.0);
}

std::optional<std::int64_t> FieldReader::optionalStrictInteger(std::string_view name) const {
    const Member& m = member(m_record, name, Way::strictInteger);
    const auto value = cardread::optionalStrictInteger(m_object, m.name.c_str());
    // Same default handling as optionalInteger, but the value must be a JSON integer.
    if (!value && m.defaultValue) {
        return m.defaultValue->get<std::int64_t>();
    }
    return value;
}

std::int64_t FieldReader::strictInteger(std::string_view name) const {
    return optionalStrictInteger(name).value_or(0);
}

const Json* FieldReader::object(std::string_view name) const {
    // Only Way::object members pass here; record members go through recordObject, so each call's
    // way matches the table.
    return cardread::object(m_object, member(m_record, name, Way::object).name.c_str());
}

const Json* FieldReader::recordObject(std::string_view name) const {
    return cardread::object(m_object, member(m_record, name, Way::record).name.c_str());
}

const Json* FieldReader::list(std::string_view name) const {
    const Member* m = m_record.find(name);
    // Either list way is accepted. Each element is read later by the caller, as with recordList.
    if (!m || (m->way != Way::recordList && m->way != Way::textList)) {
        throw std::logic_error("card format: " + m_record.name + " has no list " +
                               std::string(name));
    }
    return cardread::list(m_object, m->name.c_str());
}

// Hands back the raw member, checked only for key and way.
const Json* FieldReader::value(std::string_view name, Way way) const {
    return cardread::member(m_object, member(m_record, name, way).name.c_str());
}

std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit) {
    const std::size_t longer = std::max(a.size(), b.size());
    const std::size_t shorter = std::min(a.size(), b.size());
    // Each edit changes the length by at most one. A larger length gap already exceeds the limit,
    // so the table is skipped.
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
            // An adjacent swap counts as a single edit, so "tpye" against "type" scores 1, not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    // Capped at limit + 1, so any result above the limit looks the same to callers.
    return std::min(d[a.size()][b.size()], limit + 1);
}

// Distance 0 is skipped, so an exact match is never suggested. The strict < keeps the earliest
// candidate on ties, and an empty result means nothing was close enough. For example, "tpye" has
// four letters, so only one edit is allowed, and "type" is chosen at distance 1.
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
