#pragma once
// The whole card layer.

#include "card/ast_node.h"
#include "card/ast_visitor.h"
#include "card/card_error.h"
#include "card/diagnostics.h"
#include "card/json.h"
#include "card/json_text.h"
#include "card/json_to_node.h"
#include "card/node_controller.h"
#include "card/observable.h"
#include "card/records.h"
#include "card/syntax_words.h"
#include "card/utils.h"
#include "card/widget_config.h"
#include "card/widget_nodes.h"
