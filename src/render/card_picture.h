#pragma once
// A card drawn headless, whole, as the chat client shows it: what `hv-card render --png`
// writes and what the editor exports as a picture, so the two cannot differ.

#include <QImage>

#include <memory>

#include "card/ast_node.h"
#include "render/card_canvas.h"

class CardPicture {
public:
    // The views of a parsed card, laid out at the card width. A host that shows the card
    // (repaints when a picture arrives) may stand in for the offscreen one.
    CardPicture(AstNode& node, double width, CardHost* host = nullptr);
    ~CardPicture();
    CardPicture(const CardPicture&) = delete;
    CardPicture& operator=(const CardPicture&) = delete;

    CardView& root() { return *m_root; }
    // The card at a scale (device pixel ratio). The first drawing asks for the card's
    // pictures; ImageLoader tells when they have arrived or failed, and a second drawing
    // shows them.
    QImage draw(double scale);

private:
    CardViewPtr m_root;
    OffscreenCardHost m_host;
    double m_width;
};
