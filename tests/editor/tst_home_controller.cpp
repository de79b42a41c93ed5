// The editor controller without any window: structural edits, update identifiers, the
// JSON pane's change test, copy, saved cards and templates.

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "../net/net_test_support.h"

#include <qcoro/qcorotask.h>

#include "base/message_keys.h"
#include "base/sp_service.h"
#include "base/toast.h"
#include "card/json_text.h"
#include "editor/home_controller.h"

namespace {

// Creates or truncates the file at path and writes the bytes. If the open fails, QVERIFY marks the
// running test failed and returns from this helper before anything is written.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Joins the content's child texts with '|' so one string comparison checks the whole order. For
// the card from loaded() this gives {"n":"a"}|{"n":"b"}|{"n":"c"}. It reads dynamicWidgetContent()
// without a null check, so call it only when content exists.
QString childTexts(const HomeController& c) {
    QStringList out;
    for (const auto& text : c.dynamicWidgetContent()->children) {
        out << QString::fromStdString(text);
    }
    return out.join('|');
}

// Everything undo and redo must put back, compared byte for byte.
struct CardState {
    // Compact dump of the shown map, or the literal text "null" when there is no card.
    std::string map;
    std::vector<std::string> children;
    // Keys of the content children, compared so that undo must restore them as well as the texts.
    std::vector<DynamicWidgetContent::Key> keys;
    int saveIndex;
    // The defaulted equality compares all four members. A difference in text, keys or home index
    // therefore counts as a different state.
    bool operator==(const CardState&) const = default;
};

// When the controller has no content, children and keys stay empty and only the map text and
// saveIndex carry the state.
CardState stateOf(const HomeController& c) {
    CardState s{c.showMap() ? dumpCompact(*c.showMap()) : "null", {}, {}, c.saveIndex()};
    if (c.dynamicWidgetContent()) {
        s.children = c.dynamicWidgetContent()->children;
        s.keys = c.dynamicWidgetContent()->keys();
    }
    return s;
}

} // namespace

// Each private slot below runs in declaration order against one shared key-value store. Tests that
// read saved entries call clearSaved first so that earlier tests cannot leak entries into them.
class TstHomeController : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Holds the json fixtures written in initTestCase; it is handed to the controller through an
    // environment variable.
    QTemporaryDir m_assets;
    // Its shown list is cleared and read by copyValue to check which toast appeared.
    RecordingToast m_toast;

    // A controller with the card {"type":"column","children":[a,b,c]} loaded.
    std::unique_ptr<HomeController> loaded() {
        auto c = std::make_unique<HomeController>();
        // Only the document is passed, so changgeRoot's remaining arguments take their defaults.
        c->changgeRoot(
            Json::parse(R"({"type":"column","children":[{"n":"a"},{"n":"b"},{"n":"c"}]})"));
        return c;
    }

    // Removes the stored saved-card list and waits for the removal, so the next save starts an
    // empty list.
    void clearSaved() { awaitTask(SpService::instance().remove(SP::userSaveMasterPlate)); }

private slots:
    // Both directories are published before any test creates a controller. Each fixture serves a
    // later test: vote_start.json is the startup card, data.json the palette, and child/text.json
    // a child with exact formatting. list.json holds an array instead of a node, and
    // masterplate.json lists one template whose file holds null.
    void initTestCase() {
        qputenv("HV_CARD_EDITOR_HOME", m_home.path().toUtf8());
        qputenv("HV_CARD_EDITOR_ASSETS", m_assets.path().toUtf8());
        QDir(m_assets.path()).mkpath("json/child");
        writeFile(
            m_assets.filePath("json/vote_start.json"),
            R"({"type":"column","id":"start","children":[{"type":"title","param":{"text":"t"}}]})");
        writeFile(
            m_assets.filePath("json/data.json"),
            R"({"type":null,"children":[{"icon":"g.png","text":"文本","children":[{"text":"正文","file":"text.json"}]}]})");
        writeFile(m_assets.filePath("json/child/text.json"),
                  "{\n  \"type\": \"text\",\n  \"param\": {\"text\": \"hi\"}\n}\n");
        writeFile(m_assets.filePath("json/child/list.json"), "[1, 2]");
        writeFile(
            m_assets.filePath("json/masterplate.json"),
            R"({"children":[{"text":"投票","file":"vote.json"},{"text":"空","file":"null.json"}]})");
        writeFile(m_assets.filePath("json/vote.json"), R"({"type":"column","children":[]})");
        writeFile(m_assets.filePath("json/null.json"), "null");
        // Waits until the shared store is ready, so every later read or write sees an initialized
        // store.
        awaitTask(SpService::instance()._initializedFuture());
    }

    // Clears the installed toast sink once all tests have finished.
    void cleanupTestCase() { Toast::install(nullptr); }

    // onInit completes asynchronously. QTRY_COMPARE spins the event loop until both update signals
    // arrive: the first names only the preview, the second the palette and JSON pane. The card's
    // id "start" comes from vote_start.json. The one palette group points to text.json, and a
    // fresh startup has no saved home, so saveIndex is -1.
    void startupLoadsCardThenPalette() {
        HomeController c;
        QSignalSpy spy(&c, &HomeController::update);
        c.onInit();
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toStringList(), QStringList{"updateDynamicWidget"});
        QCOMPARE(spy.at(1).at(0).toStringList(),
                 (QStringList{"updateItemList", "updateShowJsonMap"}));
        QVERIFY(c.showMap());
        QVERIFY(c.showMap()->at("id") == Json("start"));
        QCOMPARE(int(c.itemList()->size()), 1);
        QCOMPARE(c.itemList()->at(0).children.at(0).file.value(), std::string("text.json"));
        QCOMPARE(c.tabController()->length, 3);
        QCOMPARE(c.tabController()->index, 0);
        QCOMPARE(c.tabTitles(), (QStringList{"参考模版", "模版组件", "我的卡片"}));
        QCOMPARE(c.saveIndex(), -1);
    }

    // Each row moves the child at from to index to. For example, 2→0 takes c to the top and gives
    // c,a,b, while 1→1 keeps the order.
    void replease_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("expected");
        QTest::newRow("last to top") << 2 << 0 << R"({"n":"c"}|{"n":"a"}|{"n":"b"})";
        QTest::newRow("first to bottom") << 0 << 2 << R"({"n":"b"}|{"n":"c"}|{"n":"a"})";
        QTest::newRow("in place") << 1 << 1 << R"({"n":"a"}|{"n":"b"}|{"n":"c"})";
    }
    // Even the in-place row expects one signal and a new map object.
    // historyRecordsNoStepForNoChange shows that the same move adds no undo step.
    void replease() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, expected);
        auto c = loaded();
        QSignalSpy spy(c.get(), &HomeController::update);
        const auto before = c->showMap();
        c->replease(from, to);
        QCOMPARE(childTexts(*c), expected);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toStringList(),
                 (QStringList{"updateDynamicWidget", "updateShowJsonMap"}));
        QVERIFY(c->showMap() != before); // a new map object, so the preview re-parses
        // The move keeps all three children; it only reorders them.
        QCOMPARE(c->showMap()->at("children").size(), std::size_t(3));
    }

    // Removing index 1 drops b. removeAll keeps the root type and leaves an empty children array,
    // announced in one signal that names two updates.
    void removeIndexAndRemoveAll() {
        auto c = loaded();
        c->removeIndex(1);
        QCOMPARE(childTexts(*c), QString(R"({"n":"a"}|{"n":"c"})"));
        QSignalSpy spy(c.get(), &HomeController::update);
        c->removeAll();
        QCOMPARE(dumpCompact(*c->showMap()), std::string(R"({"type":"column","children":[]})"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toStringList().size(), 2);
    }

    // Without a card, removeAll still emits one update, but it does not invent an empty column:
    // showMap stays null.
    void structuralEditWithoutCardLeavesItAbsent() {
        HomeController c;
        QSignalSpy spy(&c, &HomeController::update);
        c.removeAll();
        QVERIFY(!c.showMap());
        QCOMPARE(spy.count(), 1);
    }

    // The appended child text must equal the file's bytes, newlines and two-space indent included,
    // while the map receives the parsed node whose type is "text".
    void addChildItemAppendsTextAsRead() {
        auto c = loaded();
        InputChild child;
        child.file = "text.json";
        awaitTask(c->addChildItem(child));
        QCOMPARE(c->dynamicWidgetContent()->children.back(),
                 std::string("{\n  \"type\": \"text\",\n  \"param\": {\"text\": \"hi\"}\n}\n"));
        QVERIFY(c->showMap()->at("children").back().at("type") == Json("text"));

        // A missing file or one that holds no node object changes nothing.
        const auto before = c->showMap();
        // missing.json does not exist and list.json holds an array. Both must throw out of the
        // awaited task and leave the same map pointer in place.
        for (const char* file : {"missing.json", "list.json"}) {
            child.file = file;
            bool failed = false;
            try {
                awaitTask(c->addChildItem(child));
            } catch (const std::exception&) {
                failed = true;
            }
            QVERIFY2(failed, file);
            QCOMPARE(c->showMap(), before);
        }
    }

    // updateShowMap returns an optional refusal message; an empty result means the text was
    // accepted.
    void jsonPaneEdits() {
        auto c = loaded();
        QSignalSpy spy(c.get(), &HomeController::update);

        // Whitespace and formatting only: nothing fires.
        QVERIFY(!c->updateShowMap(QString::fromStdString(c->showMap()->dump(2))));
        QCOMPARE(spy.count(), 0);

        // A real change fires the preview only; extra root keys survive until a
        // structural edit.
        const QString edited = R"({"type":"column","id":"x","children":[{"n":"z"}]})";
        // An accepted edit emits only the preview update, since the JSON pane already shows the
        // text that was typed.
        QVERIFY(!c->updateShowMap(edited));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toStringList(), QStringList{"updateDynamicWidget"});
        QVERIFY(c->showMap()->at("id") == Json("x"));
        // A structural edit rebuilds the root from type and children, which is why the hand-added
        // id disappears here.
        c->replease(0, 0);
        QVERIFY(!c->showMap()->contains("id"));

        // null clears the card.
        QVERIFY(!c->updateShowMap("null"));
        QVERIFY(!c->showMap());
        QVERIFY(c->dynamicWidgetContent()->children.empty());
    }

    // reason is a substring the refusal message must contain. The not-json row only expects the
    // position text "1:9" to appear in it.
    void jsonPaneRefusals_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not json") << "{\"type\":"
                                  << "1:9";
        QTest::newRow("array") << "[1]"
                               << "JSON object";
        QTest::newRow("type not text") << R"({"type":3})"
                                       << "type: expected a string";
        QTest::newRow("children not array") << R"({"type":"column","children":{}})"
                                            << "children: expected an array";
        QTest::newRow("child not object") << R"({"type":"column","children":[{},7]})"
                                          << "children[1]: expected an object";
    }
    // A refused document must leave the same map pointer and emit nothing.
    void jsonPaneRefusals() {
        QFETCH(QString, document);
        QFETCH(QString, reason);
        auto c = loaded();
        const auto before = c->showMap();
        QSignalSpy spy(c.get(), &HomeController::update);
        const auto refused = c->updateShowMap(document);
        QVERIFY(refused);
        QVERIFY2(refused->contains(reason), qPrintable(*refused));
        QCOMPARE(c->showMap(), before);
        QCOMPARE(spy.count(), 0);
        // changgeRoot refuses the same documents before changing anything.
        if (document.startsWith("{\"type\":") && !document.endsWith(":")) {
            // changgeRoot must refuse with DocumentRefused, and the map pointer must stay
            // unchanged afterwards.
            QVERIFY_THROWS_EXCEPTION(DocumentRefused,
                                     c->changgeRoot(Json::parse(document.toStdString())));
            QCOMPARE(c->showMap(), before);
        }
    }

    // With no card the clipboard receives the text null, and a success toast is still recorded.
    // With a card it receives the compact dump, with no spaces.
    void copyValue() {
        HomeController c;
        m_toast.shown.clear();
        c.copyValue();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("null"));
        QCOMPARE(m_toast.shown, QStringList{"success:已复制！"});
        auto loadedCard = loaded();
        loadedCard->copyValue();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString(R"({"type":"column","children":[{"n":"a"},{"n":"b"},{"n":"c"}]})"));
    }

    // savedCardTitle formats a creation time under the current locale. Each row sets a language
    // and gives the exact title expected for the same fixed time.
    void titles_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh") << "zh"
                            << "创建于 2024年3月5日 07:09";
        QTest::newRow("en") << "en"
                            << "创建于 2024year3month5day 07:09";
    }
    // The locale is process-wide, so it is saved first and put back after the comparison.
    void titles() {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        const auto saved = currentLocale();
        setCurrentLocale(AppLocale{language, language == "en" ? "US" : "CN", QString()});
        QCOMPARE(HomeController::savedCardTitle(QDateTime(QDate(2024, 3, 5), QTime(7, 9))),
                 expected);
        setCurrentLocale(saved);
    }

    // A fixed clock makes the stored title predictable, and an empty list is checked first because
    // clearSaved ran.
    void saveLoadEditInPlace() {
        clearSaved();
        const auto saved = currentLocale();
        setCurrentLocale(AppLocale{"zh", "CN", QString()});
        auto c = loaded();
        c->setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 7)); });
        QVERIFY(awaitTask(c->getSave()).empty());

        QSignalSpy spy(c.get(), &HomeController::update);
        awaitTask(c->save());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toStringList(), QStringList{"updateSaveWidget"});
        const QString stored = *SpService::instance().getString(SP::userSaveMasterPlate);
        // The expected entry lists its members in the stored order: type, text, icon, file, then
        // id. file holds the card as compact text inside a string.
        Json entry = Json::object();
        entry["type"] = nullptr;
        entry["text"] = "创建于 2024年3月5日 09:07";
        entry["icon"] = nullptr;
        entry["file"] = dumpCompact(*c->showMap());
        // Each entry carries a stable identity after the members earlier versions wrote.
        const auto ids = awaitTask(c->getSave());
        // Exactly one entry must exist, and its id must be 36 characters long.
        QVERIFY(ids.size() == 1 && ids[0].id && ids[0].id->size() == 36);
        entry["id"] = *ids[0].id;
        Json expected = Json::object();
        expected["children"] = Json::array({entry});
        QCOMPARE(stored.toStdString(), dumpCompact(expected));
        // Checks the member order on disk: type null comes first, then text.
        QVERIFY(stored.startsWith(R"({"children":[{"type":null,"text":)"));

        // The first save makes the new entry the card's home: saving again updates it in
        // place, and the card is no longer modified.
        QCOMPARE(c->saveIndex(), 0);
        QCOMPARE(c->saveId(), QString::fromStdString(*ids[0].id));
        QVERIFY(!c->isModified());
        // After the save, the card equals its home. Removing a child makes it differ, and the next
        // save updates entry 0 in place instead of adding one.
        c->removeIndex(0);
        QVERIFY(c->isModified());
        awaitTask(c->save());
        QCOMPARE(int(awaitTask(c->getSave()).size()), 1);
        QCOMPARE(*awaitTask(c->getSave())[0].file, dumpCompact(*c->showMap()));
        QVERIFY(!c->isModified());
        // A template loaded after it is a new card again: its save adds a second entry.
        c->changgeRoot(Json::parse(R"({"type":"column","children":[{"n":"b"},{"n":"c"}]})"), -1,
                       QString());
        awaitTask(c->save());
        QCOMPARE(int(awaitTask(c->getSave()).size()), 2);
        QCOMPARE(c->saveIndex(), 1);

        // Load entry 0, edit, save twice: still two entries, entry 0 has the latest card
        // and its first title.
        c->setClock([] { return QDateTime(QDate(2025, 1, 1), QTime(23, 59)); });
        const auto entries = awaitTask(c->getSave());
        QCOMPARE(*entries[0].file,
                 std::string(R"({"type":"column","children":[{"n":"b"},{"n":"c"}]})"));
        c->changgeRoot(Json::parse(*entries[0].file), 0, QString::fromStdString(*entries[0].id));
        c->removeIndex(0);
        awaitTask(c->save());
        awaitTask(c->save());
        const auto after = awaitTask(c->getSave());
        QCOMPARE(int(after.size()), 2);
        QCOMPARE(*after[0].text, std::string("创建于 2024年3月5日 09:07"));
        QCOMPARE(*after[0].file, std::string(R"({"type":"column","children":[{"n":"c"}]})"));
        QCOMPARE(c->saveIndex(), 0);
        setCurrentLocale(saved);
    }

    // Every card change is one step: undo gives the state before, byte for byte, and redo
    // the state after; both panes redraw each time.
    void historyOfEveryOperation_data() {
        QTest::addColumn<int>("op");
        QTest::newRow("addChildItem") << 0;
        QTest::newRow("removeIndex") << 1;
        QTest::newRow("replease") << 2;
        QTest::newRow("removeAll") << 3;
        QTest::newRow("changgeRoot (template)") << 4;
        QTest::newRow("changgeRoot (saved card)") << 5;
        QTest::newRow("updateShowMap (hand edit: decimals, key order)") << 6;
    }
    // The starting history holds two steps, the loaded card and the hand edit. Undo must return
    // exactly to before and redo exactly to after, and each undo must redraw both panes.
    void historyOfEveryOperation() {
        QFETCH(int, op);
        auto c = loaded();
        // A hand edit first, so the card holds a root member beyond type and children.
        QVERIFY(!c->updateShowMap(
            R"({"children":[{"n":"a","v":1.0},{"n":"b"}],"type":"column","x":2})"));
        const CardState before = stateOf(*c);
        const int steps = c->history().undoCount();
        switch (op) {
        case 0:
            // Adds a child read from text.json, the same fixture addChildItemAppendsTextAsRead
            // checks.
            awaitTask(c->addChildItem(InputChild{{}, {}, {}, "text.json", {}, {}}));
            break;
        case 1:
            c->removeIndex(0);
            break;
        case 2:
            c->replease(1, 0);
            break;
        case 3:
            c->removeAll();
            break;
        case 4:
            c->changgeRoot(Json::parse(R"({"type":"column","children":[{"t":1}]})"), -1, {});
            break;
        case 5:
            c->changgeRoot(Json::parse(R"({"type":"column","children":[]})"), 3, {});
            break;
        case 6:
            // Besides replacing the child, this edit changes only number spelling and key order,
            // and it must still count as one new step.
            QVERIFY(!c->updateShowMap(R"({"x":2.50,"type":"column","children":[{"b":1,"a":2}]})"));
            break;
        }
        const CardState after = stateOf(*c);
        QVERIFY(after != before);
        QCOMPARE(c->history().undoCount(), steps + 1);

        QSignalSpy spy(c.get(), &HomeController::update);
        c->undo();
        QVERIFY(stateOf(*c) == before);
        QCOMPARE(spy.takeFirst().at(0).toStringList(),
                 (QStringList{"updateDynamicWidget", "updateShowJsonMap"}));
        QVERIFY(c->canRedo());
        c->redo();
        QVERIFY(stateOf(*c) == after);
        QVERIFY(!c->canRedo());
        // Two undos pass back through the hand edit to the card loaded() set. One more undo
        // reaches the empty start, before which nothing can be undone.
        c->undo();
        c->undo();
        // Back to the card as first loaded, and before it to no card at all.
        QCOMPARE(c->showMap()->at("children").size(), size_t(3));
        c->undo();
        QVERIFY(!c->showMap());
        QVERIFY(!c->canUndo());
    }

    // Whatever led to a state, the card is modified exactly when it or its data differ from
    // what its home holds. Every row starts from a card file just opened; each operation is
    // followed by the marker it must leave ("-" unmodified, "*" modified).
    void modifiedMeansDiffersFromTheSavedState_data() {
        QTest::addColumn<QString>("operations");
        QTest::addColumn<QString>("marks");
        QTest::newRow("template, undo, redo, undo") << "template undo redo undo"
                                                    << "----";
        QTest::newRow("message card, undo") << "message undo redo undo"
                                            << "----";
        QTest::newRow("edit, undo, redo") << "edit undo redo"
                                          << "*-*";
        QTest::newRow("edit, save, undo, redo") << "edit save undo redo"
                                                << "*-*-";
        QTest::newRow("template edited, undo twice") << "template edit undo undo"
                                                     << "-*--";
        QTest::newRow("edited card, template, undo") << "edit template undo redo"
                                                     << "*-*-";
        QTest::newRow("data, undo, redo") << "data undo redo"
                                          << "*-*";
        QTest::newRow("template saved as an entry, edited, undone")
            << "template store edit undo undo redo"
            << "--*---";
        QTest::newRow("edit, save, template, undo twice") << "edit save template undo undo"
                                                          << "*---*";
        QTest::newRow("edit back to the file's card") << "edit restore undo"
                                                      << "*-*";
        QTest::newRow("file deleted, edit, undo") << "gone edit undo"
                                                  << "***";
    }
    void modifiedMeansDiffersFromTheSavedState() {
        QFETCH(QString, operations);
        QFETCH(QString, marks);
        clearSaved();
        // Each row opens a fresh file holding a two-child card, so that file is the card's
        // starting home.
        QTemporaryDir dir;
        const QString file = dir.filePath("card.json");
        const char* const card = R"({"type":"column","children":[{"n":"a"},{"n":"b"}]})";
        writeFile(file, card);
        HomeController c;
        c.openFile(file);
        QVERIFY(!c.isModified());
        QString seen;
        for (const QString& op : operations.split(' ')) {
            // The fourth argument gives the template its data text. The "data" operation later
            // replaces that text, which must also mark the card modified.
            if (op == "template")
                c.changgeRoot(Json::parse(R"({"type":"column","children":[{"n":"t"}]})"), -1, {},
                              R"({"一":{"x":1}})");
            else if (op == "message") // "在编辑器中打开" of a message in the channel
                c.changgeRoot(Json::parse(R"({"type":"column","children":[{"n":"m"}]})"), -1, {});
            else if (op == "edit")
                c.removeIndex(0);
            else if (op == "restore")
                QVERIFY(!c.updateShowMap(card));
            else if (op == "data")
                c.setDataText(R"({"一":{"x":2}})");
            else if (op == "save")
                c.saveToFile(file);
            else if (op == "store")
                awaitTask(c.save());
            else if (op == "gone") {
                // Once the file is deleted, nothing on disk matches any more. QTRY_VERIFY waits
                // for the controller to notice, after which every state stays marked as modified.
                QVERIFY(QFile::remove(file));
                QTRY_VERIFY(c.isModified());
            } else if (op == "undo")
                c.undo();
            else if (op == "redo")
                c.redo();
            else
                QFAIL(qPrintable("unknown operation " + op));
            seen += c.isModified() ? '*' : '-';
        }
        QCOMPARE(seen, marks);
    }

    // Index 7 is past the three children, the 1→1 move changes nothing, and re-entering the
    // formatted current text is equal. None of these may add a step.
    void historyRecordsNoStepForNoChange() {
        auto c = loaded();
        const int steps = c->history().undoCount();
        c->removeIndex(7);
        c->replease(1, 1);
        QVERIFY(!c->updateShowMap(QString::fromStdString(formatCardText(*c->showMap()))));
        QCOMPARE(c->history().undoCount(), steps);
        // A new change drops what could be redone.
        c->removeIndex(0);
        c->undo();
        QVERIFY(c->canRedo());
        // A real change after an undo discards the redo branch, so redo is no longer possible.
        c->removeIndex(1);
        QVERIFY(!c->canRedo());
    }

    // A content taken from a map it shares turns back into the card its texts stand for,
    // whatever was done to it since (the values at hand stay in step with the texts).
    void contentTurnsBackIntoItsCard_data() {
        QTest::addColumn<QString>("operations");
        QTest::newRow("as taken") << "";
        QTest::newRow("moved") << "m";
        QTest::newRow("removed, appended") << "ra";
        QTest::newRow("replaced, moved") << "pm";
        QTest::newRow("restored from its texts and map") << "s";
        QTest::newRow("cleared, appended") << "ca";
    }
    // Worked row "ra": removing the divider and appending a new text leaves a, c and new. The
    // result built with the map and the one built from texts alone must dump the same, including
    // the extra "type":1 inside a's param.
    void contentTurnsBackIntoItsCard() {
        QFETCH(QString, operations);
        const auto card = std::make_shared<const Json>(parseCardText(
            R"({"type":"column","children":[{"type":"text","param":{"text":"a","type":1}},)"
            R"({"type":"divider"},{"type":"text","param":{"text":"c"}}]})"));
        auto content = DynamicWidgetContent::fromJson(*card, card);
        for (const QChar op : operations) {
            if (op == 'm')
                content.move(0, 2);
            else if (op == 'r')
                content.removeAt(1);
            else if (op == 'a')
                content.append(R"({"type":"text","param":{"text":"new"}})");
            else if (op == 'p')
                content.replaceAt(0, R"({"type":"text","param":{"text":"replaced"}})");
            else if (op == 'c')
                content.clear();
            else
                content = DynamicWidgetContent::restore(content.type, content.children,
                                                        content.keys(), card);
        }
        // No map is passed here, so this content rests only on its texts and keys.
        const auto fromTexts =
            DynamicWidgetContent::restore(content.type, content.children, content.keys());
        QCOMPARE(dumpCompact(content.toJson()), dumpCompact(fromTexts.toJson()));
    }

    // Long sessions on a large card stay within the byte budget, oldest steps first, and
    // a small card keeps far more than 500 steps.
    void historyIsBoundedInBytes() {
        HomeController c;
        Json card = Json::parse(R"({"type":"column","children":[]})");
        for (int i = 0; i < 1000; ++i)
            card["children"].push_back(
                Json::parse(R"({"type":"text","param":{"text":"a block of some length, number )" +
                            std::to_string(i) + R"("}})"));
        c.changgeRoot(card, -1, {});
        for (int i = 0; i < 600; ++i)
            c.replease(0, 999);
        QCOMPARE(c.history().undoCount(), 601);
        QVERIFY(c.history().bytes() <= c.history().budget());
        // A history built directly with a 600*1024-byte budget. Each snapshot is taken with the
        // current one passed as its predecessor.
        CardHistory small(600 * 1024);
        auto content = DynamicWidgetContent::fromJson(card);
        small.reset(CardSnapshot::take(&card, &content, -1, {}, nullptr));
        for (int i = 0; i < 300; ++i) {
            content.replaceAt(0, R"({"n":)" + std::to_string(i) + "}");
            const Json next = content.toJson();
            small.push(CardSnapshot::take(&next, &content, -1, {}, small.current().get()));
        }
        QVERIFY(small.bytes() <= small.budget());
        // With 300 pushes of the large card, some of the oldest steps must be dropped, but at
        // least one is kept.
        QVERIFY(small.undoCount() < 300);
        QVERIFY(small.undoCount() > 0);
    }

    // The card's home in the saved list is its identity, not its position.
    void savedEntriesKeepTheirIdentity() {
        clearSaved();
        auto c = loaded();
        for (int i = 0; i < 3; ++i) {
            c->removeIndex(0);
            c->setSaveIndex(-1); // a new card each time
            awaitTask(c->save());
        }
        auto list = awaitTask(c->getSave());
        QCOMPARE(int(list.size()), 3);
        // Edit the third entry, then delete the first one: "保存" must update the third.
        c->changgeRoot(Json::parse(*list[2].file), 2, QString::fromStdString(*list[2].id));
        awaitTask(c->deleteSaved(QString::fromStdString(*list[0].id)));
        QCOMPARE(c->saveIndex(), 1);
        QVERIFY(!c->updateShowMap(R"({"type":"column","children":[{"n":"edited"}]})"));
        QVERIFY(c->isModified());
        awaitTask(c->save());
        QVERIFY(!c->isModified());
        auto now = awaitTask(c->getSave());
        QCOMPARE(int(now.size()), 2);
        QCOMPARE(*now[0].file, *list[1].file);
        QCOMPARE(*now[1].file, std::string(R"({"type":"column","children":[{"n":"edited"}]})"));
        // The updated entry keeps the id of the entry that was loaded, not of the one now at its
        // old index.
        QCOMPARE(*now[1].id, *list[2].id);

        // Rename and duplicate persist (a new controller reads them back).
        awaitTask(c->renameSaved(QString::fromStdString(*now[1].id), "周报"));
        awaitTask(c->duplicateSaved(QString::fromStdString(*now[0].id)));
        // A separate controller reads the store, so these checks prove the changes were persisted
        // and not only held in memory.
        HomeController other;
        auto again = awaitTask(other.getSave());
        QCOMPARE(int(again.size()), 3);
        QCOMPARE(*again[1].file, *now[0].file);
        QCOMPARE(*again[1].text, *now[0].text);
        QVERIFY(*again[1].id != *now[0].id);
        QCOMPARE(*again[2].text, std::string("周报"));
        QCOMPARE(c->saveIndex(), 2);

        // Deleting the entry being edited turns the card into a new one; it stays.
        const std::string card = dumpCompact(*c->showMap());
        // Deleting the home entry leaves the card unchanged, but with no home: saveIndex becomes
        // -1.
        awaitTask(c->deleteSaved(c->saveId()));
        QCOMPARE(c->saveIndex(), -1);
        QCOMPARE(dumpCompact(*c->showMap()), card);
    }

    // An entry without an id receives one on the first read. A second read returns the same id,
    // and the stored text now contains an "id" member.
    void entriesOfEarlierVersionsGetAnIdentity() {
        // As earlier versions wrote it: no "id" member.
        Json old = Json::parse(R"({"children":[{"type":null,"text":"old","icon":null}]})");
        old["children"][0]["file"] = R"({"type":"column"})";
        awaitTask(SpService::instance().setString(SP::userSaveMasterPlate,
                                                  QString::fromStdString(dumpCompact(old))));
        HomeController c;
        const auto list = awaitTask(c.getSave());
        QCOMPARE(int(list.size()), 1);
        QVERIFY(list[0].id);
        QCOMPARE(*awaitTask(c.getSave())[0].id, *list[0].id);
        QVERIFY(SpService::instance().getString(SP::userSaveMasterPlate)->contains("\"id\""));
    }

    // With no card, save still stores an entry, whose file is the text null.
    void saveWithoutCardStoresNull() {
        clearSaved();
        HomeController c;
        awaitTask(c.save());
        QCOMPARE(*awaitTask(c.getSave()).at(0).file, std::string("null"));
    }

    // Rows: a syntax error, an array root, a non-object entry and a numeric text member.
    void unreadableStoredValueIsNeverOverwritten_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not json") << "{oops";
        QTest::newRow("array") << "[]";
        QTest::newRow("entry not object") << R"({"children":[1]})";
        QTest::newRow("field not text") << R"({"children":[{"text":5}]})";
    }
    // When the stored list cannot be read, save throws InputReadError, the stored text stays byte
    // for byte, and no update is emitted.
    void unreadableStoredValueIsNeverOverwritten() {
        QFETCH(QString, stored);
        QVERIFY(awaitTask(SpService::instance().setString(SP::userSaveMasterPlate, stored)));
        auto c = loaded();
        QSignalSpy spy(c.get(), &HomeController::update);
        QVERIFY_THROWS_EXCEPTION(InputReadError, awaitTask(c->save()));
        QCOMPARE(*SpService::instance().getString(SP::userSaveMasterPlate), stored);
        QCOMPARE(spy.count(), 0);
    }

    // Both an empty string and an object without children read as an empty list, not as an error.
    void emptyStoredValueMeansNoCards() {
        QVERIFY(awaitTask(SpService::instance().setString(SP::userSaveMasterPlate, QString())));
        HomeController c;
        QVERIFY(awaitTask(c.getSave()).empty());
        QVERIFY(awaitTask(SpService::instance().setString(SP::userSaveMasterPlate, "{}")));
        QVERIFY(awaitTask(c.getSave()).empty());
    }

    // getMasterPlate reads masterplate.json's two entries. The first one's file, vote.json, yields
    // a column card, while null.json, which holds null, yields an empty result.
    void templates() {
        HomeController c;
        const auto list = awaitTask(c.getMasterPlate());
        QCOMPARE(int(list.size()), 2);
        QCOMPARE(*list[0].text, std::string("投票"));
        const auto card = awaitTask(c.getMasterPlateFile(QString::fromStdString(*list[0].file)));
        QVERIFY(card);
        QVERIFY(card->at("type") == Json("column"));
        QVERIFY(!awaitTask(c.getMasterPlateFile("null.json")));
    }
};

// QTEST_MAIN creates the application object that the clipboard check needs. The moc include is
// required because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TstHomeController)
#include "tst_home_controller.moc"
