#pragma once
// The cards of "我的卡片": one list in the settings, {"children": [...]}, each entry with
// its title, its card's compact text and a stable identity, so the card being edited finds
// its own entry after others were deleted or copied.

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/document/input_bean.h"

class SavedCards {
public:
    // The stored list as it stands (entries may lack an identity). Throws InputReadError.
    static std::vector<InputChild> read();
    // The stored list; entries written by earlier versions are given their identity here
    // (and the list is written back once).
    static QCoro::Task<std::vector<InputChild>> load();
    // Position of the entry with this identity, or -1.
    static int indexOf(const std::vector<InputChild>& list, const QString& id);
    // Makes saveIndex follow saveId in a changed list. When the entry is gone both are
    // cleared: the card in the editor stays, as a new card. Nothing for an empty saveId.
    static void follow(const std::vector<InputChild>& list, int& saveIndex, QString& saveId);
    // The same in the stored list as it stands (an entry may have moved or gone since the
    // place was taken). A list that cannot be read leaves the place as it is: "保存" refuses
    // to overwrite it.
    static void followStored(int& saveIndex, QString& saveId);

    // Where a card was stored.
    struct Place {
        int index = -1;
        QString id;
        // The card got an entry of its own (it had none, or its entry was deleted meanwhile).
        bool added = false;
    };
    // Writes the card's compact text and its data sets' text (none: the entry keeps no
    // data) into its entry in list (found by saveId, else at saveIndex), or appends a new
    // entry titled with the clock's time, and stores the list. Throws InputReadError when
    // saveIndex is past the list's end; nothing is written then.
    QCoro::Task<Place> store(std::vector<InputChild> list, std::string text, int saveIndex,
                             QString saveId, std::optional<std::string> data = std::nullopt);
    // Each changes the entry with this identity and stores the list; duplicate and remove
    // return the list as written, for follow. Throw InputReadError when there is no such
    // entry (nothing is written then).
    static QCoro::Task<void> rename(QString id, QString title);
    // The copy, with an identity of its own, goes right after the entry.
    static QCoro::Task<std::vector<InputChild>> duplicate(QString id);
    static QCoro::Task<std::vector<InputChild>> remove(QString id);

    // "创建于 " and the date and time, with the looked-up words of the current locale.
    static QString title(const QDateTime& when);
    // The clock that dates new entries; tests fix it.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    static QCoro::Task<void> write(const std::vector<InputChild>& list);
    static std::string newId();
    // The list with an entry of this identity, and the entry's position.
    static QCoro::Task<std::pair<std::vector<InputChild>, std::size_t>> find(QString id);

    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
};
