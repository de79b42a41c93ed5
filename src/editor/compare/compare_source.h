#pragma once
// The other side of the editor's comparison: where it can come from, what the view and its
// messages call it, and its card, read the way `hv-card diff` reads a side.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

#include "card/json.h"

enum class CompareSource {
    homeFile,   // the card's file as it is on disk
    savedEntry, // the card's entry of "我的卡片" as stored
    lastCommit, // the card's file as last committed to git
    otherFile,  // a card file the author picks
};

// A side that cannot be compared; what() is a sentence for the author that names the side.
class CompareError : public std::runtime_error {
public:
    explicit CompareError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// "磁盘上的文件", "保存的卡片", "上次提交的版本", "卡片文件": as the screen names them; the
// messages look them up in the translation catalogue, as they look up their sentences.
QString compareSourceName(CompareSource source);
// The current card, as the view and its messages call it.
QString currentCardName();

// The card in a side's bytes, checked as `hv-card diff` checks a side. Throws CompareError
// naming the side (side: a source's name or a file name): not JSON (where and why), or not
// a card (the path and the reason).
Json compareSideCard(const QString& side, const QByteArray& bytes);

// The file as last committed: `git show HEAD:./NAME` run in the file's folder, after
// asking git whether the folder is in a work tree. Waits without blocking the window.
// Throws CompareError: no work tree, no such file in the last commit, no git.
QCoro::Task<QByteArray> lastCommittedBytes(QString path);
