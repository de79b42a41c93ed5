/*
 * Builds the "数据" tab as a column of a grey hint above a JSON editor for data sets. Every edit's
 * text goes straight to the controller, and refresh loads the editor back from the controller's
 * data text.
 */
#include "editor/data/data_pane.h"

#include "editor/home_controller.h"
#include "editor/json_pane/json_editor.h"
#include "editor/screen/screen_style.h"

#include <QLabel>
#include <QVBoxLayout>

DataPane::DataPane(HomeController& controller, QWidget* parent)
    : QWidget(parent), m_controller(&controller) {
    setObjectName(QStringLiteral("dataPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* hint = screen::buildLabel(
        QStringLiteral("数据集以名称为成员，例如 {\"进行中\": {\"title\": \"…\"}}；卡片中的 "
                       "${title} 填入预览上方所选数据集的值。"),
        screen::font(screen::Role::bodySmall, 13), 0xFF8F959E, this);
    hint->setWordWrap(true);
    hint->setTextFormat(Qt::PlainText);
    column->addWidget(hint);
    m_editor = new JsonEditor(this, JsonEditor::Content::dataSets);
    m_editor->setObjectName(QStringLiteral("dataEditor"));
    // Each edit hands only its text to the controller; the parsed JSON the editor passes is not
    // used here, and the handler never returns a message of its own.
    m_editor->setChangeHandler(
        [this](const QString& text, const std::shared_ptr<const Json>&) -> std::optional<QString> {
            m_controller->setDataText(text);
            return std::nullopt;
        });
    column->addWidget(m_editor, 1);
    refresh();
}

void DataPane::refresh() {
    const auto& text = m_controller->data().text();
    // When the controller holds no data text (an empty optional), the editor is shown empty.
    m_editor->setPlainText(text ? QString::fromStdString(*text) : QString());
}
