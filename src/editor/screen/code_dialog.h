#pragma once
// "复制为代码": the card as a program that sends it from a bot, in the language the author
// picks, filled by default with the data set chosen in the editor. The program is shown
// read-only and highlighted; "复制" puts it on the clipboard, "另存为…" writes it to a file.
// The endpoint and channel of the editor's configuration are written in as fall-backs; the
// application key and the signing secret never are.

#include <QString>
#include <QWidget>

#include <array>
#include <optional>

#include "codegen/bot_code.h"

class HomeController;
class QAbstractButton;
class QButtonGroup;
class QDialog;
class QLabel;
class QPushButton;
class QsciLexer;
class QsciScintilla;
class QStackedWidget;

class CodeDialog final : public QWidget {
    Q_OBJECT
public:
    // Opens the dialog over the window, for the controller's card as it is now (the JSON
    // pane settled first by the caller); it deletes itself when closed. paneText is the
    // JSON pane's text: when it is not the card, the dialog says that the program is the
    // last card that read, as it does for data sets taken from the last "数据" that read.
    static QDialog* open(QWidget* window, const HomeController& controller,
                         const std::optional<QString>& paneText = std::nullopt);

    // notice: what the author must know about the card the program is written from (the
    // last good card or data rather than the text on screen); empty for none.
    CodeDialog(const botcode::CodeRequest& request, const QString& cardFile, QWidget* parent,
               const QString& notice = {});

    botcode::Language language() const { return m_language; }
    void setLanguage(botcode::Language language);
    // The program shown; empty when the card cannot be written in the language.
    QString code() const;
    // Why not, in the author's words; empty when the program is shown.
    QString refusal() const;
    // The notice above the program; empty for none.
    QString notice() const { return m_notice; }

    // Writes the program to a file; false after telling why in the dialog.
    bool saveTo(const QString& path);

private:
    void copy();
    void saveDialog();

    botcode::CodeRequest m_request;
    QString m_cardFile; // the card's own file, for where and under which name to save
    botcode::Language m_language = botcode::Language::python;
    // Each language's program or the reason there is none, made when first asked for.
    struct Outcome {
        QString program;
        QString refusal;
    };
    std::array<std::optional<Outcome>, std::size(botcode::kLanguages)> m_outcomes;
    std::array<QsciLexer*, std::size(botcode::kLanguages)> m_lexers{};
    QButtonGroup* m_picker = nullptr;
    QString m_notice;
    QsciScintilla* m_view = nullptr;
    // The program, or the refusal in its place: the dialog keeps its layout either way.
    QStackedWidget* m_body = nullptr;
    QLabel* m_refusal = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_save = nullptr;
};
