/*
 * Builds the "复制为代码" dialog. open gathers a botcode::CodeRequest from the controller (the card,
 * the card file's name, the sample data set, and the endpoint and channel from the configuration),
 * adds a notice when the card or data come from the last good read, and hosts a CodeDialog inside
 * a screen dialog. The CodeDialog shows one radio button per language. Choosing a language calls
 * setLanguage, which makes and caches that language's program or refusal the first time. It then
 * switches the stacked body between a read-only highlighted view and a refusal label. Copy and
 * save act on whatever code() returns for the current language, and a failed save is reported in
 * the message label under the body.
 */
#include "editor/screen/code_dialog.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <Qsci/qscilexerbash.h>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qsciscintilla.h>

#include "base/config_file.h"
#include "base/message_keys.h"
#include "base/toast.h"
#include "codegen/card_template.h"
#include "editor/document/card_file.h"
#include "editor/document/card_sender.h"
#include "editor/home_controller.h"
#include "editor/json_pane/json_editor.h"
#include "editor/json_pane/pane_messages.h"
#include "editor/screen/screen_dialog.h"
#include "editor/screen/screen_style.h"

using botcode::Language;

namespace {

// The text shown for a language on the picker and in the save filter, and the extension its saved
// file gets.
struct LanguageLook {
    const char* title;     // on the picker
    const char* extension; // of the file it is saved as
};

// Maps each of the four languages to its look; a value outside the switch falls through to two
// empty strings.
LanguageLook lookOf(Language language) {
    switch (language) {
    case Language::python:
        return {"Python", "py"};
    case Language::node:
        return {"Node.js", "js"};
    case Language::go:
        return {"Go", "go"};
    case Language::shell:
        return {"shell", "sh"};
    }
    return {"", ""};
}

// The enum value is used three ways: as the slot in m_outcomes and m_lexers, and as the picker
// button's id. The picker maps an id back through botcode::kLanguages, so each language's value
// must equal its position there.
std::size_t indexOf(Language language) {
    return static_cast<std::size_t>(language);
}

// Go reads like C to the C++ lexer; its own keywords make the highlighting right.
class GoLexer final : public QsciLexerCPP {
public:
    using QsciLexerCPP::QsciLexerCPP;
    // Reported as the lexer's language name in place of the C++ lexer's own.
    const char* language() const override { return "Go"; }
    // Set 1 is read as the primary keywords and set 2 as the secondary ones (types and constants
    // here); every other set gets no list.
    const char* keywords(int set) const override {
        if (set == 1)
            return "break case chan const continue default defer else fallthrough for func go "
                   "goto if import interface map package range return select struct switch "
                   "type var";
        if (set == 2)
            return "any bool byte error false float64 int int64 iota nil rune string true uint8";
        return nullptr;
    }
};

// The lexer is parented to the given object (the view), so it goes with it. Both the default and
// the current font are set to the monospace face, so highlighted text keeps the view's font.
QsciLexer* lexerFor(Language language, QObject* parent) {
    QsciLexer* lexer = nullptr;
    switch (language) {
    case Language::python:
        lexer = new QsciLexerPython(parent);
        break;
    case Language::node:
        lexer = new QsciLexerJavaScript(parent);
        break;
    case Language::go:
        lexer = new GoLexer(parent);
        break;
    case Language::shell:
        lexer = new QsciLexerBash(parent);
        break;
    }
    lexer->setDefaultFont(screen::monospace());
    lexer->setFont(screen::monospace());
    return lexer;
}

// Why the card cannot be written in the language, in the author's words; empty when it
// can. The reasons the library would give in its own words are found first here.
QString whyNot(Language language, const Json& card) {
    // The picker title names the language in every message this function returns.
    const QString title = QString::fromUtf8(lookOf(language).title);
    std::vector<cardfill::Diagnostic> errors;
    // Reading the template collects the library's diagnostics. Any diagnostic refuses every
    // language, and each one becomes a line of the message through panemessages::fillProblem.
    const botcode::CardTemplate read = botcode::readCardTemplate(card, &errors);
    if (!errors.empty()) {
        QStringList problems;
        for (const cardfill::Diagnostic& error : errors)
            problems << panemessages::fillProblem(error);
        return translateWithArgs(QStringLiteral("这张卡片写不成 %s 程序：%s"),
                                 {title, problems.join(QLatin1Char('\n'))});
    }
    // Once template errors are past, only shell refuses, and only for a card with repetition or
    // conditions. Every other case returns the empty string, which means the program can be
    // generated.
    if (language != Language::shell || !(read.hasRepetition || read.hasCondition))
        return {};
    QString what;
    // Picks the wording: both features named together, or only the one the card uses.
    if (read.hasRepetition && read.hasCondition)
        what = translate(QStringLiteral("重复的元素（\"$data\"）和带条件的元素（\"$when\"）"));
    else if (read.hasRepetition)
        what = translate(QStringLiteral("重复的元素（\"$data\"）"));
    else
        what = translate(QStringLiteral("带条件的元素（\"$when\"）"));
    return translateWithArgs(
        QStringLiteral("这张卡片写不成 %s 程序：shell 程序填不了%s，请改用 Python、Node.js 或 Go"),
        {title, what});
}

// The application's style sheet colours every label, over any palette.
QString errorColour() {
    // Builds a "color:#rrggbb;" rule from screen::errorText; it is applied through setStyleSheet
    // so it wins over the application sheet.
    return QStringLiteral("color:%1;").arg(QColor::fromRgba(screen::errorText).name());
}

// A program is only read here (read-only, Tab leaves it like any other control), and Escape
// is the dialog's: Scintilla would take it for cancelling a selection.
class CodeView final : public QsciScintilla {
public:
    // The line-number margin is sized for the sample "0000", so four digits fit. Wrapping is off
    // so the generated lines keep their layout.
    explicit CodeView(QWidget* parent) : QsciScintilla(parent) {
        setReadOnly(true);
        setUtf8(true);
        setFont(screen::monospace());
        styleLineNumbers(*this, QStringLiteral("0000"));
        setTabWidth(4);
        setCaretLineVisible(true);
        setCaretLineBackgroundColor(QColor::fromRgba(0xFFF5F8FF));
        setWrapMode(QsciScintilla::WrapNone);
    }

protected:
    // Ignoring an unmodified Escape lets it reach the parent dialog, which closes. Escape with
    // modifiers, and every other key, go to Scintilla as usual.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            event->ignore();
            return;
        }
        QsciScintilla::keyPressEvent(event);
    }
};

} // namespace

QDialog* CodeDialog::open(QWidget* window, const HomeController& controller,
                          const std::optional<QString>& paneText) {
    // With no card shown there is nothing to write: a toast says so and the caller gets nullptr
    // instead of a dialog.
    const std::shared_ptr<const Json> card = controller.showMap();
    if (!card) {
        Toast::instance().plain(translate(QStringLiteral("没有可写成代码的卡片")));
        return nullptr;
    }
    botcode::CodeRequest request;
    request.card = *card;
    const QString home = controller.homeFile();
    // Only the file name is passed on, not its folder; a card without a home file gets an empty
    // name.
    request.cardName = home.isEmpty() ? std::string() : QFileInfo(home).fileName().toStdString();
    // Without a chosen data set, the program is filled from an empty JSON object and no sample
    // name is set.
    if (const DataSet* set = controller.dataSet()) {
        request.sampleData = set->data;
        request.sampleName = set->name;
    } else {
        request.sampleData = Json::object();
    }
    // What `hv-card code --config` writes: where to send, never how to sign.
    const ConfigFile& config = ConfigFile::current();
    // Only the endpoint and channel are copied from the configuration; no key or secret of the
    // request is set here.
    request.endpoint = config.botEndpoint.toStdString();
    request.channel = config.channelId.toStdString();

    QDialog* dialog = newScreenDialog(window, translate(QStringLiteral("复制为代码")));
    dialog->setObjectName(QStringLiteral("codeDialog"));
    dialog->resize(820, 640);
    // outgoing compares the pane text and the data with what the controller holds; its staleCard
    // and staleData flags decide the notice lines.
    const OutgoingCard outgoing = CardSender::outgoing(card, controller.filled(),
                                                       controller.dataSet(), controller.data(),
                                                       paneText);
    QStringList notice;
    if (outgoing.staleCard)
        notice << translate(QStringLiteral("JSON 窗格中的文本有错误，程序写的是上一次正确的卡片"));
    // A stale data set is mentioned only for a templated card, the case in which data fill the
    // program.
    if (outgoing.staleData && outgoing.templated)
        notice << translate(QStringLiteral("“数据”中的文本有错误，程序填入的是上一次正确的数据集"));
    // Notices are joined one per line; an empty list gives an empty notice, and then the
    // constructor adds no notice label.
    dialog->layout()->addWidget(
        new CodeDialog(request, home, dialog, notice.join(QLatin1Char('\n'))));
    // QDialog::open shows the dialog window-modal and returns at once, so the caller gets the
    // dialog while it is still up.
    dialog->open();
    return dialog;
}

// Lays out, from top to bottom: the hint, an optional notice, the language picker, the stacked
// body taking the spare height, the hidden message line and the button row. The default language
// is shown last.
CodeDialog::CodeDialog(const botcode::CodeRequest& request, const QString& cardFile,
                       QWidget* parent, const QString& notice)
    : QWidget(parent), m_request(request), m_cardFile(cardFile), m_notice(notice) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QLabel* hint = screen::buildLabel(
        translate(QStringLiteral("发送这张卡片的完整程序，只用语言自带的库。运行时从环境变量 "
                                 "HV_BOT_ENDPOINT、HV_CHANNEL_ID、HV_APP_KEY、HV_SIGNING_SECRET "
                                 "或 --config 给出的配置文件读取设置；密钥不会写进代码。")),
        screen::font(screen::Role::bodySmall), screen::color(screen::Role::bodySmall).rgba(), this);
    hint->setWordWrap(true);
    column->addWidget(hint);
    // The notice uses the error colour and is selectable, so the author can copy it.
    if (!m_notice.isEmpty()) {
        QLabel* said = screen::buildLabel(m_notice, screen::font(screen::Role::bodySmall, 13),
                                          screen::errorText, this);
        said->setObjectName(QStringLiteral("codeNotice"));
        said->setWordWrap(true);
        said->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(said);
    }

    // Buttons, not a list: a screen reader names a list by the value it shows, and the
    // checked button is where Tab lands, the arrows move between them.
    auto* languages = new QGroupBox(translate(QStringLiteral("语言")), this);
    languages->setAccessibleName(translate(QStringLiteral("语言")));
    languages->setFlat(true);
    auto* row = new QHBoxLayout(languages);
    // The group keeps the buttons exclusive, and each button's id is its language's index so
    // idToggled can find the language again.
    m_picker = new QButtonGroup(this);
    for (const Language language : botcode::kLanguages) {
        auto* button = new QRadioButton(QString::fromUtf8(lookOf(language).title), languages);
        button->setAccessibleName(button->text());
        m_picker->addButton(button, int(indexOf(language)));
        row->addWidget(button);
    }
    row->addStretch(1);
    languages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(languages);

    // Page 0 is the code view and page 1 the refusal page; setLanguage picks the page by whether
    // the outcome carries a refusal.
    m_body = new QStackedWidget(this);
    m_view = new CodeView(m_body);
    m_view->setAccessibleName(translate(QStringLiteral("程序")));
    m_body->addWidget(m_view);
    auto* refusalPage = new QWidget(m_body);
    auto* refusalColumn = new QVBoxLayout(refusalPage);
    refusalColumn->setContentsMargins(0, 8, 0, 0);
    m_refusal = new QLabel(refusalPage);
    m_refusal->setObjectName(QStringLiteral("codeRefusal"));
    m_refusal->setWordWrap(true);
    m_refusal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_refusal->setFont(screen::font(screen::Role::bodySmall, 14));
    m_refusal->setStyleSheet(errorColour());
    refusalColumn->addWidget(m_refusal);
    refusalColumn->addStretch(1);
    m_body->addWidget(refusalPage);
    column->addWidget(m_body, 1);

    // Hidden until a save fails; setLanguage hides it again on every language change.
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("codeMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setFont(screen::font(screen::Role::bodySmall, 13));
    m_message->setStyleSheet(errorColour());
    m_message->hide();
    column->addWidget(m_message);

    auto* buttons = new QHBoxLayout();
    QPushButton* close =
        screen::buildMaterialButton(translate(QStringLiteral("关闭")), false, this);
    m_save = screen::buildMaterialButton(translate(QStringLiteral("另存为…")), false, this);
    m_copy = screen::buildMaterialButton(translate(QStringLiteral("复制")), true, this);
    for (QPushButton* b : {close, m_save, m_copy})
        b->setAccessibleName(b->text());
    buttons->addWidget(close);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_copy);
    column->addLayout(buttons);

    // idToggled fires for the button turned off as well as for the one turned on. Only a newly
    // checked button whose language differs from the current one calls setLanguage. When
    // setLanguage checks a button itself, m_language already matches, so the handler does not
    // re-enter.
    connect(m_picker, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && id != int(indexOf(m_language)))
            setLanguage(botcode::kLanguages[std::size_t(id)]);
    });
    connect(m_copy, &QPushButton::clicked, this, &CodeDialog::copy);
    connect(m_save, &QPushButton::clicked, this, &CodeDialog::saveDialog);
    // Close rejects the enclosing QDialog found through window(); outside a dialog it does
    // nothing.
    connect(close, &QPushButton::clicked, this, [this] {
        if (auto* dialog = qobject_cast<QDialog*>(window()))
            dialog->reject();
    });

    // The initial language's program is made before the dialog shows, and focus goes to its button
    // so Tab lands in the picker.
    setLanguage(m_language);
    m_picker->button(int(indexOf(m_language)))->setFocus();
}

void CodeDialog::setLanguage(Language language) {
    // Set before the button is checked below, so the idToggled handler sees this language as
    // current and does nothing.
    m_language = language;
    const std::size_t at = indexOf(language);
    m_picker->button(int(at))->setChecked(true);
    // A reference into the cache: the outcome filled here is kept for later switches, so each
    // language is generated at most once per dialog.
    std::optional<Outcome>& outcome = m_outcomes[at];
    if (!outcome) {
        // A refusal from whyNot takes precedence over generating. A std::exception from either
        // call becomes a refusal that carries the library's message.
        try {
            const QString why = whyNot(language, m_request.card);
            if (!why.isEmpty())
                outcome = Outcome{{}, why};
            else
                outcome =
                    Outcome{QString::fromStdString(botcode::generate(language, m_request)), {}};
        } catch (const std::exception& e) {
            outcome = Outcome{{},
                              translateWithArgs(QStringLiteral("这张卡片写不成 %s 程序：%s"),
                                                {QString::fromUtf8(lookOf(language).title),
                                                 QString::fromUtf8(e.what())})};
        }
    }
    // An outcome holds a program or a refusal, and every refusal built above is non-empty, so an
    // empty refusal means there is a program to show.
    const bool refused = !outcome->refusal.isEmpty();
    if (!refused) {
        // Lexers are made on first use, one per language, and kept parented to the view, so
        // switching back reuses them.
        if (!m_lexers[at])
            m_lexers[at] = lexerFor(language, m_view);
        m_view->setLexer(m_lexers[at]);
        // A lexer brings its own fonts, also for the margin: the numbers are set again.
        styleLineNumbers(*m_view, QStringLiteral("0000"));
    }
    // Both texts are set on every switch; the page that is not shown simply holds an empty string.
    m_view->setText(outcome->program);
    m_refusal->setText(outcome->refusal);
    m_body->setCurrentIndex(refused ? 1 : 0);
    // A message of an earlier save belongs to the program it was about.
    m_message->hide();
    // Copy and save are disabled on a refusal, so they only act on a real program.
    m_copy->setEnabled(!refused);
    m_save->setEnabled(!refused);
}

// Reads the cached outcome of the current language; empty when that language was refused.
QString CodeDialog::code() const {
    const auto& outcome = m_outcomes[indexOf(m_language)];
    return outcome ? outcome->program : QString();
}

QString CodeDialog::refusal() const {
    const auto& outcome = m_outcomes[indexOf(m_language)];
    return outcome ? outcome->refusal : QString();
}

void CodeDialog::copy() {
    // Puts the current program on the clipboard as plain text, then toasts success.
    QGuiApplication::clipboard()->setText(code());
    Toast::instance().success(translate(QStringLiteral("已复制！")));
}

void CodeDialog::saveDialog() {
    // The suggested name is the card file's base name with the language's extension. For example,
    // "/cards/welcome.json" with Go gives "/cards/welcome.go". Without a card file it is "card.go"
    // in the dialog's default folder.
    const QString extension = QString::fromUtf8(lookOf(m_language).extension);
    const QString name =
        (m_cardFile.isEmpty() ? QStringLiteral("card") : QFileInfo(m_cardFile).completeBaseName()) +
        QLatin1Char('.') + extension;
    const QString suggested = m_cardFile.isEmpty()
                                  ? name
                                  : QFileInfo(m_cardFile).absolutePath() + QLatin1Char('/') + name;
    // The filter reads like "Go (*.go)", using the same look as the picker.
    auto* files = new QFileDialog(
        this, translate(QStringLiteral("保存程序")), suggested,
        QStringLiteral("%1 (*.%2)").arg(QString::fromUtf8(lookOf(m_language).title), extension));
    files->setObjectName(QStringLiteral("codeFileDialog"));
    // The dialog deletes itself on close. Because open() does not wait, the save happens in the
    // fileSelected handler rather than after this method returns.
    files->setAttribute(Qt::WA_DeleteOnClose);
    files->setAcceptMode(QFileDialog::AcceptSave);
    // The extension is appended when the author types a name without one.
    files->setDefaultSuffix(extension);
    connect(files, &QFileDialog::fileSelected, this, [this](const QString& path) { saveTo(path); });
    files->open();
}

// When writeCardFile fails, its message goes to the label under the body and false is returned.
// Success hides any earlier message and toasts the file name.
bool CodeDialog::saveTo(const QString& path) {
    const QString program = code();
    try {
        writeCardFile(path, program.toUtf8());
    } catch (const CardFileError& e) {
        m_message->setText(QString::fromUtf8(e.what()));
        m_message->show();
        return false;
    }
    // A program that names its interpreter can be run as it is.
    if (program.startsWith(QLatin1String("#!")))
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser |
                                        QFile::ExeGroup | QFile::ExeOther);
    m_message->hide();
    Toast::instance().success(
        translateWithArgs(QStringLiteral("已保存 %s"), {QFileInfo(path).fileName()}));
    return true;
}
