/*
 * The blank check reuses the trim, so a field holding only spaces counts as empty in both.
 */
#include "src/account/TextVerify.h"

#include "kit/base/Text.h"
#include "kit/ui/TextField.h"

namespace qelu {

std::string trimTextWhiteSpace(const kit::ui::TextField& field) {
    return std::string(kit::text::trim(field.text()));
}

bool isTextNil(const kit::ui::TextField& field) {
    return trimTextWhiteSpace(field).empty();
}

} // namespace qelu
