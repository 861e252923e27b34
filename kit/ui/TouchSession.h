#pragma once
// Internal to kit/ui: one touch from down to up, the view it hit and the recognisers that
// watch it.

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Responder.h"

#include <memory>
#include <vector>

namespace kit::ui {

class View;

class TouchSession : public std::enable_shared_from_this<TouchSession> {
public:
    std::shared_ptr<Touch> touch;
    std::shared_ptr<View> hitView;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    bool viewBegan = false;
    bool viewCancelled = false;
    bool ended = false;

    // May `r` begin (or recognise) now?
    bool mayBegin(GestureRecognizer& r);
    // `r` began or recognised: cancel the view's touch if it asks, shut the others out.
    void didBegin(GestureRecognizer& r);
    void cancelViewTouch();
};

} // namespace kit::ui
