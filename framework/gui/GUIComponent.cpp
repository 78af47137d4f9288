/*
 * Visibility changes and redraw requests pass to the attached window; an unattached component
 * redraws nothing.
 */
#include "framework/gui/GUIComponent.h"

#include "framework/gui/Window.h"

void GUIComponent::show() {
    visible_ = true;
    redraw();
}

void GUIComponent::hide() {
    visible_ = false;
    redraw();
}

void GUIComponent::redraw() { redraw(*this); }

void GUIComponent::redraw(const GUIRectangle& area) {
    if (window_ != nullptr) window_->redraw(area);
}
