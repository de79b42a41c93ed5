#pragma once
// Placeholders in the card pane: each "${…}" highlighted, its value in the current data set
// on hover (one per copy inside a repetition), the paths of the data at that place offered
// after "${" (and on Ctrl+Space inside a placeholder), and the fill's problems (a value the
// data lacks, a syntax error) marked at their placeholder. What a place sees of the data is
// the fill engine's answer (cardfill::placesAt), so it is what the preview fills in.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "card/fill/fill.h"
#include "editor/json_pane/json_locator.h"

class HomeController;
class JsonEditor;
class QTimer;

class PlaceholderAssist final : public QObject {
    Q_OBJECT
public:
    PlaceholderAssist(JsonEditor& pane, HomeController& controller, QObject* parent = nullptr);

    // Marks the controller's current fill problems in the pane (after the card, the data
    // or the chosen set changed, or the pane was reloaded).
    void refreshMarks();
    // What hovering position shows ("" outside a placeholder).
    QString valueAt(int position) const;
    // Opens the list of data paths for the placeholder at the caret; false when the caret
    // is in none or the data offers nothing there.
    bool showNames();
    // The byte spans of the placeholders the pane highlights, in order.
    std::vector<jsonpane::Span> highlighted() const { return m_highlighted; }
    // The paths last offered, in order.
    const QStringList& offered() const { return m_offered; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A placeholder in the pane's text: where it is, and the template path of its string.
    struct Found {
        jsonpane::Span span; // "${" to "}" (or to the caret / end of the string)
        std::string expression;
        std::string path;
        bool closed = true;
    };
    std::optional<Found> placeholderAt(std::size_t position, bool caret) const;
    // The card the text stands for (the controller's when the text does not parse).
    std::shared_ptr<const Json> templateCard() const;
    std::string_view bytes() const;
    void highlight();
    void onListActivated(int id, const QString& chosen);

    JsonEditor* m_pane;
    HomeController* m_controller;
    QTimer* m_highlightSoon;
    std::vector<jsonpane::Span> m_highlighted;
    QStringList m_offered;
    std::vector<std::string> m_offeredPaths;
    jsonpane::Span m_replace;
    long m_listPosition = 0;
};
