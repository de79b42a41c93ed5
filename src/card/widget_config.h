#pragma once
// The rendering configuration every node of a card carries. The card layer only holds
// it: the radio and button configurations contain views and are defined by the
// rendering layer.

#include <memory>
#include <optional>
#include <string>

class NodeController;

struct RadioConfig;  // defined by the rendering layer
struct ButtonConfig; // defined by the rendering layer

// Per-node parameters taken from the node object.
struct RootParam {
    std::optional<std::string> formId;
};

struct CommonConfig {
    double cardWidth = 304;
};

struct TempWidgetConfig {
    std::shared_ptr<const RadioConfig> radioConfig;   // may be null
    std::shared_ptr<const ButtonConfig> buttonConfig; // may be null
    CommonConfig commonConfig;
    std::shared_ptr<NodeController> nodeController; // may be null

    // The same configuration with another form-state controller; the preview takes one
    // per parse so that each rendered card has its own controller.
    std::shared_ptr<TempWidgetConfig> copy(std::shared_ptr<NodeController> controller) const;
};
