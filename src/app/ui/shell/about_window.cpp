#include "app/ui/shell/about_window.h"

namespace vantric::app::ui::shell {

void about_dialog_body(vantric::ui::toolkit::Context&, const AboutWindowFrame&, bool&, App&) {}

}  // namespace vantric::app::ui::shell
