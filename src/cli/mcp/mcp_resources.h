#pragma once
// The resources hv-card mcp offers: the card schema, the card data language and the shipped
// templates and components (tools_templates.cpp).

#include <stdexcept>

#include "card/json.h"

namespace mcp {

// No resource has that URI.
class ResourceMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The resources/list and resources/templates/list arrays.
Json resourceList();
Json resourceTemplateList();
// The ReadResourceResult of a URI. Throws ResourceMissing.
Json readResource(const std::string& uri);

} // namespace mcp
