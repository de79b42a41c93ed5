#pragma once
// A card drawn headless, whole, as the chat client shows it: what `hv-card render --png`
// writes and what the editor exports as a picture, so the two cannot differ. A card parsed
// with pictureConfig() has its form state: a form's buttons are drawn as the preview shows
// them on an untouched card, disabled while a member of the form is unfilled.

#include <QImage>

#include <memory>

#include "card/ast_node.h"
#include "card/widget_config.h"
#include "render/card_canvas.h"

// The configuration to parse a card with that is to be drawn as a picture: the card width
// and a form-state controller of the card's own (one per card: forms of two cards must not
// share their state).
std::shared_ptr<TempWidgetConfig> pictureConfig(double width);

class CardPicture {
public:
    // The views of a parsed card, laid out at the card width. A host that shows the card
    // (repaints when a picture arrives) may stand in for the offscreen one. The card's
    // form buttons take their state from its members once the views exist, as the preview's
    // do after its first frame.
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
