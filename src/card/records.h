#pragma once
// Every data record of the card format.

#include "card/button_data.h"
#include "card/column_data.h"
#include "card/image_data.h"
#include "card/input_data.h"
#include "card/radio_data.h"
#include "card/text_data.h"
#include "card/title_data.h"
#include "card/widget_node_data.h"
