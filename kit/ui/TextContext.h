#pragma once
// Internal to the kit: the pango context that measures text (kit/ui) and draws it
// (kit/render), so both agree on every size.

typedef struct _PangoContext PangoContext;

namespace kit::ui {
PangoContext* textContext();
} // namespace kit::ui
