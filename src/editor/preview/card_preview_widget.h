#pragma once
// The interactive preview: draws a card map as the chat client does. In the editor's
// centre pane every direct child of the card's root gets an editing row (select, hover,
// delete, replace picture, drag to reorder); in the left pane it is a plain thumbnail.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "card/button_data.h"
#include "card/json.h"
#include "editor/preview/preview_rows.h"
#include "editor/screen/delete_notify.h"

class AstNode;
class CardCanvas;
class CardView;
class ColumnNode;
class EditListView;
class NodeController;
class QScrollArea;
class QTimer;
struct TempWidgetConfig;

// The preview's row operations.
enum class OptType { remove, replase, modifyImage };

// A row operation that travels from the preview to the screen holding it.
struct CardOnTapNotification {
    OptType type;
    int index;
};

Q_DECLARE_METATYPE(CardOnTapNotification)

using OptCallback = std::function<void(OptType operation, int index, int newIndex)>;

class DynamicWidget final : public QWidget {
    Q_OBJECT
public:
    DynamicWidget(std::shared_ptr<const Json> json, std::shared_ptr<TempWidgetConfig> widgetConfig,
                  OptCallback onOpt = {}, bool editable = false, bool reorderable = false,
                  QWidget* parent = nullptr);
    ~DynamicWidget() override;

    // Redraws with a card map: parses only when it is another object than the last one.
    void setJson(std::shared_ptr<const Json> json);
    // Parses a map with this preview's configuration and form controller; on failure the
    // last good tree stays.
    void initialNode(const Json& map);

    // Selecting row i clears the selection, selects i and repaints (no rebuild).
    void select(int index);
    // Clears the selection without repainting.
    void clearSelection();
    // Shows row index's hover frame (-1: none) as if the pointer rested on it, without
    // scrolling: the JSON pane's caret is in that block's text.
    void showLinkedHover(int index) { setHovered(index); }
    int selectIndex() const { return m_state->selectIndex; }

    // The list's reorder handler: old index and drop index, both in the list before the
    // move.
    void onReorder(int oldIndex, int dropIndex);

    // The button callback handed to the parser.
    void onButton(const ButtonCallbackParam& param);
    // The toast a press in the chat client would stand for, by the event's method.
    static void onClick(const ButtonCallbackParam& param);
    // That toast's text; empty when the chat client shows none.
    static QString toastText(const ButtonCallbackParam& param);
    // The event as the bot receives it: the press's "method" and "param" and, for a form
    // button, the form's members as the card holds them ("form").
    static Json botEvent(const ButtonCallbackParam& param);

    // The card width the blocks are drawn at: a width (the chat client's 304, or another),
    // or below 0 for the pane's whole width. A card wider than the pane scrolls sideways.
    void setCardWidth(double width);
    double cardWidth() const { return m_cardWidth; }
    // A thumbnail: the card drawn at this card width, scaled down to the widget's width.
    void setThumbnailCardWidth(double width);

    // The map last handed in (what the preview shows, or tried to).
    const std::shared_ptr<const Json>& shownMap() const { return m_input; }
    // Why the last map handed in could not be drawn (the previous card stays), if it could not.
    const std::optional<QString>& lastError() const { return m_lastError; }
    bool editable() const { return m_editable; }
    const std::shared_ptr<AstNode>& node() const { return m_node; }
    const std::vector<quint64>& itemKeys() const { return m_itemKeys; }
    CardCanvas* canvas() const { return m_canvas; }
    // The editing rows (empty for a thumbnail or a card without rows).
    int rowCount() const;
    EditRowView* row(int index) const;
    // A row rectangle (EditRowView's own rectangles) in canvas coordinates.
    QRectF toCanvas(int index, const QRectF& rowRect) const;
    // How often a map was parsed and views were built: hover and selection do neither.
    int parseCount() const { return m_parseCount; }
    int buildCount() const { return m_buildCount; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    // A row asks for its picture to be replaced.
    void cardOnTap(const CardOnTapNotification& notification);
    // A button inside the card was pressed.
    void messageOnTap();
    // The same press: what the bot would receive and the toast the chat client shows.
    void buttonPressed(const QString& buttonText, const Json& event, const QString& toast);
    // The author selected row index by clicking it.
    void rowSelected(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Forgets the nodes and views kept for the next parse: the configuration changed.
    void forgetBlocks();
    // The views of the root column's children, those of kept nodes taken over.
    std::vector<std::shared_ptr<CardView>> blockViews(ColumnNode& column);
    void build();
    // Puts rows into the list on screen (those kept from before among them) and answers
    // the part of the list that changed: the rows that are new or moved, and what they
    // uncovered.
    QRectF replaceRows(std::vector<std::shared_ptr<EditRowView>> rows);
    void repaint();
    void setHovered(int index);
    void finishDrag(bool drop);
    void autoScroll();
    void updateDragBounds();

    std::shared_ptr<const Json> m_input; // identity of the map last handed in
    // What is drawn: the map handed in (never copied, it does not change), an empty object
    // for none.
    std::shared_ptr<const Json> m_json = emptyCard();
    static std::shared_ptr<const Json> emptyCard();
    std::shared_ptr<TempWidgetConfig> m_widgetConfig;
    OptCallback m_onOpt;
    bool m_editable;
    bool m_reorderable;
    std::shared_ptr<NodeController> m_nodeController;
    std::shared_ptr<AstNode> m_node;
    // The map m_node was read from, while its root column's children may be kept by the
    // next parse (editable preview only): an edit or an undo usually changes one block,
    // and the others keep their nodes and views, laid out already.
    std::shared_ptr<const Json> m_parsedJson;
    struct BuiltBlock {
        std::shared_ptr<AstNode> node; // keeps the key's address from being reused
        std::shared_ptr<CardView> view;
    };
    std::unordered_map<const AstNode*, BuiltBlock> m_blockViews;
    std::vector<quint64> m_itemKeys;
    std::shared_ptr<PreviewRowState> m_state = std::make_shared<PreviewRowState>();
    std::shared_ptr<EditListView> m_list;
    CardCanvas* m_canvas = nullptr;
    QScrollArea* m_scroll = nullptr;
    QTimer* m_autoScroll = nullptr;
    RemoveOverlayNotifier::Subscription m_overlaySubscription;
    std::optional<QString> m_lastError;
    int m_hoveredRow = -1;
    int m_dragViewportY = 0;
    double m_cardWidth = -1;
    // The configuration's own card width, used for the pane's whole width.
    double m_fillWidth = 0;
    double m_thumbnailWidth = 0;
    int m_parseCount = 0;
    int m_buildCount = 0;
};
