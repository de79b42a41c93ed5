/*
 * Puts an uploaded picture's address where its block's picture comes from. write finds the block
 * by key and parses its compact text. When param.image is exactly one closed placeholder,
 * writeData fills the card with the set to find that copy's place, evaluates the expression there
 * and writes the URL into the data through the resulting pointer. Otherwise the URL replaces
 * param.image in the block's text and the block is replaced in the content. The checks in this
 * code run before the data or the content is touched.
 */
#include "editor/document/image_target.h"

#include <QString>

#include "card/fill/fill.h"
#include "card/json_text.h"

namespace {

// The address into set, where the placeholder of the image at children[index] points for
// that copy of the block. Throws DataTargetError.
void writeData(const Json& card, CardData& data, const DataSet* set, std::size_t index, int copy,
               const std::string& expression, const std::string& url) {
    // Used only to show the placeholder, as the card spells it, in error messages.
    const std::string written = "${" + expression + "}";
    if (!set)
        throw DataTargetError(
            QStringLiteral("图片地址来自数据 %1，但卡片还没有数据集：请先在“数据”中添加")
                .arg(QString::fromStdString(written))
                .toStdString());
    const std::string path = "children[" + std::to_string(index) + "].param.image";
    // Asks for at most copy + 1 places of the image path in the card filled with the set's data.
    // For example, copy 2 needs three places, so a block that appears only twice in the filled
    // card fails the next check.
    const auto places = cardfill::placesAt(card, set->data, path, std::size_t(copy) + 1);
    if (places.size() <= std::size_t(copy))
        throw DataTargetError("the block the picture was chosen for is not in the filled card");
    // Only an expression that resolves to a location in the data yields a pointer to write
    // through.
    const cardfill::Evaluation at = cardfill::evaluate(expression, places[std::size_t(copy)]);
    if (!at.pointer)
        throw DataTargetError(QStringLiteral("图片地址 %1 不是数据中的一个位置，无法写入新地址")
                                  .arg(QString::fromStdString(written))
                                  .toStdString());
    // Errors from the data write are rethrown as DataTargetError, so callers catch one family of
    // errors.
    try {
        data.write(set->name, *at.pointer, Json(url));
    } catch (const std::runtime_error& e) {
        throw DataTargetError(e.what());
    }
}

} // namespace

bool ImageTarget::write(DynamicWidgetContent* content, const Json* card, CardData& data,
                        const DataSet* set, DynamicWidgetContent::Key key, int copy,
                        const std::string& url) {
    // A null content and a key that is no longer present both mean the block is gone.
    const std::optional<std::size_t> index = content ? content->indexOf(key) : std::nullopt;
    if (!index) {
        throw BlockGoneError("the block the picture was chosen for has been removed");
    }
    // The block is edited as parsed JSON and written back in compact form.
    Json node = parseCardText(content->children[*index]);
    const auto param = node.find("param");
    if (param == node.end() || !param->is_object()) {
        throw ImageTargetError("children[" + std::to_string(*index) +
                               "]: no \"param\" object to hold the picture");
    }
    // A picture whose address comes from the data: the new address goes into the data.
    const auto image = param->find("image");
    if (image != param->end() && image->is_string()) {
        const std::string& text = image->get_ref<const std::string&>();
        const auto spans = cardfill::placeholdersIn(text);
        // Only a single closed placeholder spanning the whole string counts. For example,
        // "${row.pic}" has begin 0 and end 10, which equals its size; "a${x}" or two placeholders
        // are overwritten as plain text instead.
        if (spans.size() == 1 && spans[0].closed && spans[0].begin == 0 &&
            spans[0].end == text.size()) {
            // substr(2, size - 3) drops the leading "${" and the trailing "}": ten characters give
            // the seven of "row.pic". The content stays untouched, hence false.
            writeData(*card, data, set, *index, copy, text.substr(2, text.size() - 3), url);
            return false;
        }
    }
    // Assigning keeps the key's place when it exists and appends it otherwise.
    (*param)["image"] = url;
    // The content changes only here, after every check has passed; true tells the caller to
    // rebuild the card.
    content->replaceAt(*index, dumpCompact(node));
    return true;
}
