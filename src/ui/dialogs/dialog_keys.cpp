/*
 * Forwards both key questions to the toolkit context, which does the matching and the consuming.
 */
#include "ui/dialogs/dialog_keys.h"

#include "ui/toolkit/context.h"

namespace vantric::ui::dialogs {

bool escape_key_pressed(toolkit::Context& context) { return context.consume_escape(); }

bool enter_key_pressed(toolkit::Context& context) { return context.consume_enter(); }

}  // namespace vantric::ui::dialogs
