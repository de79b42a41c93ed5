#pragma once
// How the screen draws cards: its radio marks and drop-down arrow, at a card width.

#include <memory>

struct TempWidgetConfig;

// The preview's and the thumbnails' configuration. A width below 0 is the whole available
// width (the blocks then take the width their rows give them).
std::shared_ptr<TempWidgetConfig> screenCardConfig(double cardWidth);
