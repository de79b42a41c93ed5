#include "render/card_picture.h"

#include "render/dyna_widget_visitor.h"

CardPicture::CardPicture(AstNode& node, double width, CardHost* host)
    : m_root(DynaWidgetVisitor::instance().visitNode(node)), m_width(width) {
    m_root->setHost(host ? host : &m_host);
    m_root->layout(width);
}

CardPicture::~CardPicture() {
    m_root->setHost(nullptr);
}

QImage CardPicture::draw(double scale) {
    return renderCardImage(*m_root, m_width, scale);
}
