/*
 * Makes a new config that shares the radio and button configuration objects, copies commonConfig
 * and takes the given controller.
 */
#include "card/widget_config.h"

#include "card/node_controller.h"

std::shared_ptr<TempWidgetConfig>
TempWidgetConfig::copy(std::shared_ptr<NodeController> controller) const {
    auto result = std::make_shared<TempWidgetConfig>();
    result->radioConfig = radioConfig;
    result->buttonConfig = buttonConfig;
    result->commonConfig = commonConfig;
    result->nodeController = std::move(controller);
    return result;
}
