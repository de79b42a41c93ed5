#include "render/card_picture.h"

#include "card/node_controller.h"
#include "render/dyna_widget_visitor.h"
#include "render/widget_config.h"

std::shared_ptr<TempWidgetConfig> pictureConfig(double width) {
    auto config = std::make_shared<TempWidgetConfig>();
    config->commonConfig.cardWidth = width;
    config->nodeController = std::make_shared<NodeController>();
    return config;
}

CardPicture::CardPicture(AstNode& node, double width, CardHost* host)
    : m_root(DynaWidgetVisitor::instance().visitNode(node)), m_width(width) {
    m_root->setHost(host ? host : &m_host);
    // A parse without a frame hook refreshed the forms before there were views, and the
    // buttons' flags exist only now. A picture has no frame to wait for: the refresh the
    // preview runs after its first one runs here.
    if (const auto controller = nodeControllerOf(node.config()))
        controller->refreshAllButton();
    m_root->layout(width);
}

CardPicture::~CardPicture() {
    m_root->setHost(nullptr);
}

QImage CardPicture::draw(double scale) {
    return renderCardImage(*m_root, m_width, scale);
}
