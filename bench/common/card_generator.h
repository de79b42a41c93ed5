/*
 * Builds deterministic benchmark cards as JSON. One Lcg is passed by reference through sentence,
 * radioItems and block, so the order of random draws fixes the output. Any draw added, removed or
 * reordered changes every later block. block picks one of 16 shapes from the index, and
 * generateCard joins them under a root column with one form id per run of 16. markTexts edits a
 * finished card afterwards.
 */
#pragma once
// Realistic mixed cards for benchmarks: a root column whose children cycle through the
// blocks real cards use (titles, texts, vote results, forms with radio groups, inputs,
// drop-downs and buttons, pictures, dividers, the odd nested column). Deterministic:
// the same count gives the same card.
//
//   #include "common/card_generator.h"
//   const Json card = cardgen::generateCard(200);

#include <cstddef>
#include <cstdint>
#include <string>

#include "card/json.h"

namespace cardgen {

// A tiny deterministic generator, so that cards do not depend on the library's <random>.
class Lcg {
public:
    // The constructor already takes one LCG step from the seed, so seed 0 starts from the
    // increment rather than from a zero state.
    explicit Lcg(std::uint64_t seed)
        : m_state(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    std::uint32_t next() {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Returns bits 33 to 63 of the state, so results stay below 2^31; the low bits of a
        // power-of-two LCG repeat with short periods.
        return static_cast<std::uint32_t>(m_state >> 33);
    }
    // n must be at least 1; the result lies in [0, n).
    std::uint32_t below(std::uint32_t n) { return next() % n; }

private:
    std::uint64_t m_state;
};

// Length is counted in std::string bytes, not characters, and maxChars must not be below minChars.
inline std::string sentence(Lcg& rng, std::size_t minChars, std::size_t maxChars) {
    static const char* const kWords[] = {"本周",    "任务",    "进度",   "已完成", "请在", "周五前",
                                         "提交",    "评审",    "意见",   "活动",   "报名", "截止",
                                         "meeting", "release", "review", "v2.3",   "—",    "，"};
    std::string text;
    const std::size_t target =
        minChars + rng.below(static_cast<std::uint32_t>(maxChars - minChars + 1));
    while (text.size() < target) {
        text += kWords[rng.below(sizeof(kWords) / sizeof(kWords[0]))];
    }
    return text;
}

inline Json radioItems(Lcg& rng, int itemType) {
    Json items = Json::array();
    // Between 2 and 4 options, lettered A to D by pre.
    const int count = 2 + static_cast<int>(rng.below(3));
    for (int i = 0; i < count; ++i) {
        Json data{{"text", sentence(rng, 4, 16)}};
        // itemType 1 and 3 add a picture, and 2 and 3 add a vote count out of 100, so type 3 has
        // both.
        if (itemType == 1 || itemType == 3) {
            data["image"] = "https://example.com/images/option" + std::to_string(i) + ".png";
        }
        if (itemType >= 2) {
            data["select"] = static_cast<int>(rng.below(100));
            data["total"] = 100;
        }
        items.push_back(Json{{"pre", std::string(1, static_cast<char>('A' + i))},
                             {"value", 0},
                             {"type", itemType},
                             {"data", std::move(data)}});
    }
    return items;
}

// One block; formId is the form that form members of this block join.
inline Json block(Lcg& rng, std::size_t index, const std::string& formId) {
    // The index modulo 16 picks the shape; 15 falls to default. Braced initializers evaluate left
    // to right, so the draws inside each case happen in the order written.
    switch (index % 16) {
    case 0:
        return Json{{"type", "title"}, {"param", {{"text", sentence(rng, 6, 20)}}}};
    case 1:
        return Json{{"type", "text"},
                    {"param", {{"text", sentence(rng, 30, 160)}, {"type", 0}, {"line", 3}}}};
    case 2:
        return Json{{"type", "ic_bg_tt"},
                    {"param",
                     {{"text", sentence(rng, 4, 12)},
                      {"icon", "https://example.com/icons/a.png"},
                      {"bg", 1},
                      {"line", 1},
                      {"textColorHex", 4294967295LL},
                      {"bgColorHex", 4283782898LL}}}};
    case 3:
        return Json{{"type", "vo_text"},
                    {"param",
                     {{"total", static_cast<int>(rng.below(500))},
                      {"ratio", rng.below(100) / 100.0 + 0.005},
                      {"type", 0},
                      {"pre", "A"},
                      {"image", ""},
                      {"text", sentence(rng, 4, 20)}}}};
    case 4:
        return Json{{"type", "radio"},
                    {"formId", formId},
                    {"param",
                     {{"max", 1 + static_cast<int>(rng.below(2))},
                      {"layout", 0},
                      {"enable", 1},
                      {"list", radioItems(rng, static_cast<int>(rng.below(4)))}}}};
    case 5:
        return Json{{"type", "input"},
                    {"formId", formId},
                    {"param", {{"text", ""}, {"hint", "请输入姓名"}}}};
    case 6:
        return Json{
            {"type", "dropdown"},
            {"formId", formId},
            {"param", {{"hint", "请选择"}, {"list", {"研发", "产品", "运营", 4}}, {"select", 0}}}};
    case 7:
        return Json{{"type", "button"},
                    {"formId", formId},
                    {"param",
                     {{"list",
                       {{{"type", 0},
                         {"text", "取消"},
                         {"enable", 1},
                         {"event", {{"method", "cancel"}, {"param", Json::object()}}}},
                        {{"type", 3},
                         {"text", "提交"},
                         {"enable", 1},
                         {"event", {{"method", "submit"}, {"param", {{"form", formId}}}}}}}}}}};
    case 8:
        return Json{{"type", "divider"}};
    case 9:
        return Json{{"type", "image"},
                    {"external", {{"source", "upload"}}},
                    {"param",
                     {{"image", "https://example.com/images/p.jpg"},
                      {"type", static_cast<int>(rng.below(3))}}}};
    case 10:
        return Json{{"type", "hin_text"},
                    {"param", {{"title", "时间"}, {"text", sentence(rng, 8, 20)}}}};
    case 11:
        return Json{{"type", "tit_text"},
                    {"param",
                     {{"list",
                       {{{"text", sentence(rng, 2, 8)}, {"title", "负责人"}, {"type", 0}},
                        {{"text", "进行中"}, {"title", "状态"}, {"type", 1}}}}}}};
    case 12:
        return Json{{"type", "g_divider"}, {"param", {{"height", "12"}}}};
    case 13:
        return Json{
            {"type", "mul_text"},
            {"param",
             {{"list",
               {{{"list", {{{"text", "任务"}, {"type", 1}}, {{"text", "进度"}, {"type", 1}}}}},
                {{"list",
                  {{{"text", sentence(rng, 4, 10)}, {"type", 0}},
                   {{"text", "80%"}, {"type", 0}}}}}}}}}};
    case 14:
        // A nested column whose inner input shares the outer formId, so it joins the same form as
        // its siblings.
        return Json{
            {"type", "column"},
            {"formId", formId},
            {"children",
             {Json{{"type", "con_text"}, {"param", {{"text", sentence(rng, 20, 60)}, {"type", 0}}}},
              Json{{"type", "input"}, {"formId", formId}, {"param", {{"text", "ok"}}}}}}};
    default:
        return Json{{"type", "vo_title"},
                    {"param", {{"text", sentence(rng, 6, 16)}, {"type", 1}, {"bg", 1}}}};
    }
}

// A card with rootChildren blocks; every 16 blocks form one form.
inline Json generateCard(std::size_t rootChildren, std::uint64_t seed = 1) {
    // The default seed 1 gives the same card for the same count across runs.
    Lcg rng(seed);
    Json children = Json::array();
    for (std::size_t i = 0; i < rootChildren; ++i) {
        // Forms group by i / 16; for 40 blocks, 0 to 15 join form_0, 16 to 31 form_1 and 32 to 39
        // form_2.
        children.push_back(block(rng, i, "form_" + std::to_string(i / 16)));
    }
    return Json{{"type", "column"}, {"children", std::move(children)}};
}

// Appends mark to every text a reader sees (texts, titles, hints, option letters and
// drop-down options), so a card can hold texts that no earlier card had.
inline void markTexts(Json& value, const std::string& mark) {
    // Walks the whole tree and changes only string members named text, title, hint or pre.
    // Numbers, URLs and other keys stay as they were.
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            if (member.is_string() &&
                (key == "text" || key == "title" || key == "hint" || key == "pre")) {
                member = member.get<std::string>() + mark;
            } else if (key == "list" && member.is_array()) {
                for (auto& option : member) {
                    if (option.is_string())
                        option = option.get<std::string>() + mark;
                    else
                        markTexts(option, mark);
                }
            } else {
                // Covers nested objects and arrays under other keys. A string under any other key
                // also ends here and stays as it is.
                markTexts(member, mark);
            }
        }
    } else if (value.is_array()) {
        for (auto& element : value)
            markTexts(element, mark);
    }
}

} // namespace cardgen
