/*
 * Builds the panel that gives an AI assistant the configuration for starting hv-card's mcp
 * command. The constructor looks for hv-card in the program folder with findHvCard. It builds the
 * JSON text with configuration from the full path, or from the bare program name when none is
 * found, and then records a message in m_missing. The panel shows an explanation, the optional
 * message, a read-only monospace view sized to show the whole configuration, and close and copy
 * buttons. copy puts the same m_snippet on the clipboard; open wraps the panel in a screen dialog
 * and sizes it.
 */
#include "editor/screen/assistant_dialog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/message_keys.h"
#include "base/platform.h"
#include "base/toast.h"
#include "card/json.h"
#include "editor/screen/screen_dialog.h"
#include "editor/screen/screen_style.h"

namespace {

// The file name searched for in the folder; the header gives hv-card.exe on Windows.
const QString kProgramFile = platform::executableFileName(QStringLiteral("hv-card"));
// What an assistant runs when hv-card is not beside the editor: the command line's own.
const QString kProgramName = QStringLiteral("hv-card");

} // namespace

QString AssistantDialog::findHvCard(const QString& folder) {
    // An empty folder returns empty at once, since QDir with an empty path would mean the current
    // directory.
    if (folder.isEmpty())
        return {};
    const QFileInfo file(QDir(folder).filePath(kProgramFile));
    // Only a regular, executable file counts. The path comes back absolute with native separators,
    // for example backslashes on Windows.
    if (!file.isFile() || !file.isExecutable())
        return {};
    return QDir::toNativeSeparators(file.absoluteFilePath());
}

QString AssistantDialog::configuration(const QString& program) {
    // Written by the JSON library: a Windows path's backslashes and any quote in a folder's
    // name come out escaped, as the assistant's reader needs them.
    Json server = Json::object();
    // The result has the shape {"mcpServers": {"hv-card": {"command": program, "args": ["mcp"]}}},
    // dumped with an indent of 2.
    server["command"] = program.toStdString();
    server["args"] = Json::array({"mcp"});
    Json servers = Json::object();
    servers["hv-card"] = std::move(server);
    Json root = Json::object();
    root["mcpServers"] = std::move(servers);
    return QString::fromStdString(root.dump(2));
}

QDialog* AssistantDialog::open(QWidget* window, const QString& programFolder) {
    QDialog* dialog = newScreenDialog(window, translate(QStringLiteral("接入 AI 助手")));
    dialog->setObjectName(QStringLiteral("assistantDialog"));
    // An empty programFolder falls back to the directory of the running executable.
    dialog->layout()->addWidget(new AssistantDialog(
        programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder,
        dialog));
    // Its wrapped texts take the height they need at this width, not less.
    dialog->layout()->setSizeConstraint(QLayout::SetMinimumSize);
    constexpr int kWidth = 680;
    // heightForWidth at 680 asks for the height the wrapped labels need at that width. open() then
    // shows the dialog window-modal and returns at once.
    dialog->resize(kWidth, dialog->heightForWidth(kWidth));
    dialog->open();
    return dialog;
}

AssistantDialog::AssistantDialog(const QString& programFolder, QWidget* parent)
    : QWidget(parent), m_program(findHvCard(programFolder)) {
    m_snippet = configuration(m_program.isEmpty() ? kProgramName : m_program);
    // The folder fills the message's %s in native separators, so the user sees the path in their
    // platform's form.
    if (m_program.isEmpty())
        m_missing = translateWithArgs(
            QStringLiteral("在编辑器所在的文件夹 %s 中找不到 hv-card，配置里只能写程序名："
                           "只有在命令行中能直接运行 hv-card 时，助手才能启动它。"
                           "请重新安装编辑器，或把 \"command\" 改成 hv-card 的完整路径。"),
            {QDir::toNativeSeparators(programFolder)});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    const QFont small = screen::font(screen::Role::bodySmall);
    const QRgb smallColour = screen::color(screen::Role::bodySmall).rgba();
    QLabel* what = screen::buildLabel(
        translate(QStringLiteral("AI 助手可以通过 MCP 使用编辑器自己的引擎：检查卡片并指出每处错误"
                                 "的 JSON 路径，把卡片画出来给助手看，填入数据，比较两张卡片，"
                                 "写出发送卡片的机器人代码。把下面的配置加入助手的 MCP 设置"
                                 "（读取 mcpServers 配置的助手都认得它），助手会自己启动 hv-card。")),
        small, smallColour, this);
    what->setWordWrap(true);
    column->addWidget(what);

    // This message appears only when hv-card was not found, and its text is selectable so the
    // folder path can be copied.
    if (!m_missing.isEmpty()) {
        QLabel* said = screen::buildLabel(m_missing, screen::font(screen::Role::bodySmall, 13),
                                          screen::errorText, this);
        said->setObjectName(QStringLiteral("assistantMissing"));
        said->setWordWrap(true);
        said->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(said);
    }

    auto* view = new QPlainTextEdit(m_snippet, this);
    view->setObjectName(QStringLiteral("assistantSnippet"));
    view->setAccessibleName(translate(QStringLiteral("配置")));
    view->setReadOnly(true);
    // Tab moves focus to the buttons instead of being typed into the read-only text.
    view->setTabChangesFocus(true);
    // Each JSON line is kept whole; a long path scrolls sideways instead of breaking.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The application's style sheet names the screen's font for every widget: the view
    // names its own.
    const QFont mono = screen::monospace();
    view->setFont(mono);
    view->setStyleSheet(QStringLiteral("QPlainTextEdit{font-family:\"%1\";font-size:%2pt;}")
                            .arg(mono.family())
                            .arg(mono.pointSize()));
    // The whole configuration in view, without a scroll bar for a path of usual length.
    const QFontMetrics metrics(mono);
    // A text with 9 newlines counts as 10 lines. The height adds the document margin and the frame
    // on both sides, plus one more line height of room.
    const int lines = int(m_snippet.count(QLatin1Char('\n'))) + 1;
    view->setFixedHeight(metrics.lineSpacing() * lines + 2 * int(view->document()->documentMargin()) +
                         2 * view->frameWidth() + metrics.height());
    column->addWidget(view);

    QLabel* sending = screen::buildLabel(
        translate(QStringLiteral("要让助手也能发送卡片，在 \"args\" 中加上 \"--config\" 和编辑器配置文件"
                                 "的路径；密钥只留在那个文件里，助手看到的结果中不会有它。")),
        small, smallColour, this);
    sending->setWordWrap(true);
    column->addWidget(sending);

    auto* buttons = new QHBoxLayout();
    QPushButton* close = screen::buildMaterialButton(translate(QStringLiteral("关闭")), false, this);
    QPushButton* copy = screen::buildMaterialButton(translate(QStringLiteral("复制")), true, this);
    for (QPushButton* b : {close, copy})
        b->setAccessibleName(b->text());
    buttons->addWidget(close);
    buttons->addStretch(1);
    buttons->addWidget(copy);
    column->addLayout(buttons);

    connect(copy, &QPushButton::clicked, this, &AssistantDialog::copy);
    // Close rejects the enclosing dialog found through window(); outside a QDialog the click does
    // nothing.
    connect(close, &QPushButton::clicked, this, [this] {
        if (auto* dialog = qobject_cast<QDialog*>(window()))
            dialog->reject();
    });
    // Copy is the default button and takes focus, so Enter copies at once.
    copy->setDefault(true);
    copy->setFocus();
}

void AssistantDialog::copy() {
    // The clipboard gets exactly the text shown, and a success toast confirms it.
    QGuiApplication::clipboard()->setText(m_snippet);
    Toast::instance().success(translate(QStringLiteral("已复制！")));
}
