/*
 * Names the sources of a comparison and turns a side's bytes into a checked card, throwing
 * CompareError with a sentence for the author. lastCommittedBytes reads a file's committed version
 * with two git runs through runGit. runGit runs git with an argument list and a timeout at each
 * step. Each step's outcome decides which error, if any, is thrown.
 */
#include "editor/compare/compare_source.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <qcoro/qcoroprocess.h>

#include <chrono>
#include <memory>

#include "base/message_keys.h"
#include "card/diff/card_diff.h"
#include "card/json_text.h"
#include "card/syntax_words.h"

using namespace std::chrono_literals;

namespace {

// A git that hangs (a lock, a network file system) must not keep the comparison forever.
constexpr auto kGitWait = 20s;

// The defaults (not ran, exit code -1, empty output and error) remain when git never started or
// timed out; callers read that as git not running.
struct GitOutcome {
    bool ran = false;
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Runs git with an argument list, never through a shell: the file's name is only ever one
// argument.
QCoro::Task<GitOutcome> runGit(QString folder, QStringList args) {
    // The process lives in a unique_ptr, so it is destroyed when the coroutine ends, early returns
    // included.
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(folder);
    process->setProgram(QString::fromUtf8("git"));
    process->setArguments(args);
    GitOutcome outcome;
    if (!co_await qCoro(*process).start(QIODevice::ReadOnly, kGitWait))
        co_return outcome;
    if (!co_await qCoro(*process).waitForFinished(kGitWait)) {
        // A hung git is killed and given up to a second to end, so it is not left running.
        process->kill();
        process->waitForFinished(1000);
        co_return outcome;
    }
    // A crash counts as not ran. Only the first line of the trimmed stderr is kept, so the message
    // stays one line.
    outcome.ran = process->exitStatus() == QProcess::NormalExit;
    outcome.exitCode = process->exitCode();
    outcome.out = process->readAllStandardOutput();
    outcome.err = QString::fromUtf8(process->readAllStandardError()).trimmed().section('\n', 0, 0);
    co_return outcome;
}

} // namespace

// The names are the catalogue's source strings; callers pass them through translate.
QString compareSourceName(CompareSource source) {
    switch (source) {
    case CompareSource::homeFile:
        return QStringLiteral("磁盘上的文件");
    case CompareSource::savedEntry:
        return QStringLiteral("保存的卡片");
    case CompareSource::lastCommit:
        return QStringLiteral("上次提交的版本");
    case CompareSource::otherFile:
        return QStringLiteral("卡片文件");
    }
    return {};
}

QString currentCardName() {
    return QStringLiteral("当前卡片");
}

// A syntax error becomes a message with the line, column and a translated sentence. A parsed value
// is then put through the card test. The side is inserted as given in the JSON message but
// translated in the card message.
Json compareSideCard(const QString& side, const QByteArray& bytes) {
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    Json card;
    try {
        card = parseCardText(text);
    } catch (const JsonSyntaxError& error) {
        const CatalogueSentence sentence = syntaxSentence(text, error);
        const QString where = translateWithArgs(
            kSyntaxErrorAt, {std::to_string(error.line()), std::to_string(error.column()),
                             translateWithArgs(sentence.key, sentence.args).toStdString()});
        throw CompareError(translateWithArgs(QStringLiteral("%s不是 JSON：%s"), {side, where}));
    }
    if (const auto problem = carddiff::whyNotCard(card)) {
        throw CompareError(translateWithArgs(QStringLiteral("%s不是卡片：%s"),
                                             {translate(side), QString::fromStdString(*problem)}));
    }
    return card;
}

QCoro::Task<QByteArray> lastCommittedBytes(QString path) {
    // (Braced lists are kept out of this coroutine: GCC 12 cannot compile them in one.)
    const QString side = translate(compareSourceName(CompareSource::lastCommit));
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    // Looked for on PATH only (with the system's program suffixes), never in the card's
    // folder, where a program of that name could wait.
    if (QStandardPaths::findExecutable(QString::fromUtf8("git")).isEmpty())
        throw CompareError(translateWithArgs(
            QString::fromUtf8("%s无法读取：找不到 git，请安装 git 并把它所在的文件夹加入 PATH"),
            QStringList(side)));
    QStringList treeArgs;
    treeArgs << QString::fromUtf8("rev-parse") << QString::fromUtf8("--is-inside-work-tree");
    const GitOutcome tree = co_await runGit(folder, treeArgs);
    // The untouched default outcome means git never started or timed out.
    if (!tree.ran && tree.exitCode == -1 && tree.err.isEmpty())
        throw CompareError(
            translateWithArgs(QString::fromUtf8("%s无法读取：git 无法运行"), QStringList(side)));
    // A non-zero exit or any answer other than "true" means the folder is not in a work tree.
    if (tree.exitCode != 0 || tree.out.trimmed() != "true")
        throw CompareError(translateWithArgs(QString::fromUtf8("%s无法读取：%s 不在 git 工作区中"),
                                             QStringList() << side << file.fileName()));
    // "./NAME" is taken relative to the folder git runs in.
    QStringList showArgs;
    // For example, a file /work/cards/a.json runs "git show HEAD:./a.json" in /work/cards.
    showArgs << QString::fromUtf8("show") << QString::fromUtf8("HEAD:./") + file.fileName();
    const GitOutcome shown = co_await runGit(folder, showArgs);
    if (!shown.ran || shown.exitCode != 0) {
        // Uses git's first stderr line, or just "git" when stderr was empty.
        const QString why = shown.err.isEmpty() ? QString::fromUtf8("git") : shown.err;
        throw CompareError(
            translateWithArgs(QString::fromUtf8("%s无法读取：%s"), QStringList() << side << why));
    }
    co_return shown.out;
}
