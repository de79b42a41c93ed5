#pragma once
// Building view trees from card JSON in tests.

#include "card/json_text.h"
#include "card/json_to_node.h"
#include "card/node_controller.h"
#include "card/widget_nodes.h"
#include "render/card_view.h"
#include "render/dyna_widget_visitor.h"

#include <QImage>
#include <QString>

#include <memory>
#include <string>
#include <vector>

struct BuiltCard {
    std::shared_ptr<AstNode> node;
    std::shared_ptr<TempWidgetConfig> config;
    CardViewPtr view;
};

// Parses a whole card and builds its views. width < 0: no configuration at all.
inline BuiltCard buildCard(const std::string& json, double width = -1, bool controller = false,
                           ButtonCallback callback = nullptr) {
    BuiltCard b;
    if (width >= 0 || controller) {
        b.config = std::make_shared<TempWidgetConfig>();
        b.config->commonConfig.cardWidth = width >= 0 ? width : 304;
        if (controller)
            b.config->nodeController = std::make_shared<NodeController>();
    }
    b.node = JsonToNodeParser::instance().toNode(parseCardText(json), std::move(callback), b.config,
                                                 true);
    b.view = DynaWidgetVisitor::instance().visitNode(*b.node);
    return b;
}

// A card of one child node object.
inline std::string cardOf(const std::string& child) {
    return R"({"type":"column","children":[)" + child + "]}";
}

// The view of the root's child i.
inline CardView& block(const BuiltCard& b, size_t i = 0) {
    return *b.view->children().at(i).view;
}

template <typename V> V& blockAs(const BuiltCard& b, size_t i = 0) {
    return dynamic_cast<V&>(block(b, i));
}

// The first view of type V below (and including) v.
template <typename V> V* findView(CardView& v) {
    V* found = nullptr;
    v.visit([&](CardView& x) {
        if (!found)
            found = dynamic_cast<V*>(&x);
    });
    return found;
}

template <typename V> std::vector<V*> findViews(CardView& v) {
    std::vector<V*> out;
    v.visit([&](CardView& x) {
        if (auto* t = dynamic_cast<V*>(&x))
            out.push_back(t);
    });
    return out;
}

// Colour of a pixel of an image drawn at some pixel ratio, at a logical point.
inline QRgb pixelAt(const QImage& img, double x, double y) {
    const double r = img.devicePixelRatio();
    return img.pixel(int(x * r), int(y * r));
}

// What an ARGB colour looks like painted on opaque white.
inline QRgb overWhite(QRgb c) {
    const double a = qAlpha(c) / 255.0;
    auto ch = [a](int v) { return int(std::lround(v * a + 255 * (1 - a))); };
    return qRgb(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)));
}

inline int colorDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// The colour of text in a region: the pixel farthest from the background (white).
inline QRgb inkIn(const QImage& img, const QRectF& logical, QRgb background = 0xFFFFFFFF) {
    const double r = img.devicePixelRatio();
    QRgb best = background;
    int bestD = -1;
    const QRect dev(int(logical.left() * r), int(logical.top() * r), int(logical.width() * r),
                    int(logical.height() * r));
    for (int y = std::max(0, dev.top()); y <= std::min(img.height() - 1, dev.bottom()); ++y)
        for (int x = std::max(0, dev.left()); x <= std::min(img.width() - 1, dev.right()); ++x) {
            const QRgb p = img.pixel(x, y);
            const int d = colorDistance(p, background);
            if (d > bestD) {
                bestD = d;
                best = p;
            }
        }
    return best;
}
